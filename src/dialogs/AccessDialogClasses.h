// Registers the pane classes of the users, sites, held page setups and colour
// library dialogs (their windows and tables) with the layout loader.
#pragma once

void RegisterAccessDialogClasses();
