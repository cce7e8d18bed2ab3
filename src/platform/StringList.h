// Indexed string lists, shipped as text files in place of 'STR#' resources.
//
// List N is the file "strings/N.txt" in the resource folder (PlatformResourceFolder:
// $QUARRYVIEW_RESOURCES, else the installation's share/quarryview, else the
// source tree's resources/).
// File format (UTF-8): every line is one item, numbered from 1, empty lines
// included. A line starting with "#" is a comment and is not counted. Escapes:
// "\n" line feed, "\r" carriage return, "\t" tab, "\\" backslash, "\#" a "#"
// (needed only at the start of an item). Any other backslash stands for itself.
// CR LF line ends and a leading byte-order mark are accepted.
//
// A missing list reads as a list without items. Lists are read once and kept;
// FlushStringLists makes the next call read the files again.
#pragma once

// The resource folder as a host path without a trailing "/".
char const* ResourceFolder();

// Number of items in list listID; 0 when the list is missing or unreadable.
int CountIndStrings(int listID);

// Item index (from 1) of list listID into dst, at most capacity - 1 bytes cut on
// a UTF-8 character boundary, always terminated. A missing list or item gives an
// empty text and false.
bool GetIndString(char* dst, int capacity, int listID, int index);

void FlushStringLists();
