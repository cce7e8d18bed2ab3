// The application's own text traits, registered before any layout names them.
#pragma once

void RegisterApplicationTextTraits();
