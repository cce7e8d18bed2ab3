// The class registration of the page view's satellites and the curve plots.
#pragma once

// Registers 'NAVG', 'MAGN', 'RULE', 'CORN', 'POSN', 'TONE', 'GAIN' and 'SPEC'.
void RegisterSatelliteViewClasses();
