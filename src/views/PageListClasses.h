// The page lists and the separations table as layout classes.
#pragma once

void RegisterPageListClasses();
