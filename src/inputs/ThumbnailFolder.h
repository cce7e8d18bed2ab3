// The thumbnail folder of an input: one per user and input, in the user's
// space under kind + ":QVThumbnails:CID" + five hex digits of the input's ID,
// holding files named "TID" + five hex digits of a thumbnail ID + ".TMB".
//
// Emptying it deletes those files only; anything else in the folder stays,
// and the folder with it. Nothing here follows a symbolic link: a link in the
// folder is removed as a link when it bears a thumbnail file's name, and a
// folder that is itself a link is removed as a link, its target untouched.
#pragma once


// True for "TID", five hexadecimal digits (either case) and ".TMB"; *id (when
// not null) gets the digits' value.
bool ParseThumbnailFileName(char const* name, int* id);

// Deletes the thumbnail files of a folder (HFS path); *leftover is set when
// anything else is in it (sub-folders are not entered). False when the folder
// cannot be listed or a file cannot be deleted.
bool DeleteThumbnailFiles(char const* folder, bool* leftover);

// DeleteThumbnailFiles, then the folder itself; false when either fails (a
// folder with other items in it stays, and the result is false; *leftover,
// when not null, tells that case apart).
bool DeleteThumbnailFolder(char const* folder, bool* leftover = nullptr);
