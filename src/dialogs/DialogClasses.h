// The classes the management dialogs' layouts name, for the program's class
// registry.
#pragma once

void RegisterDialogClasses();
