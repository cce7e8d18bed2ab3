// The classes of the page-operation, multi-selection, event-log and options
// dialogs, for the program's class registry.
#pragma once

void RegisterModalDialogClasses();
