/* A stand-in for the instrument maker's library, with fixed answers: an
 * instrument that is connected, is an "EyeOne", has its button pressed
 * whenever asked, and reads the spectrum (i + 1) / 64 for sample i. Built
 * twice: complete, and without I1_GetTriStimulus (QV_WITHOUT_TRISTIMULUS). */
#include <string.h>

#define QV_EXPORT __attribute__((visibility("default")))

static char sMode[64];

QV_EXPORT int I1_IsConnected(void) { return 0; }
QV_EXPORT int I1_KeyPressed(void) { return 0; }
QV_EXPORT int I1_Calibrate(void) { return 0; }
QV_EXPORT int I1_TriggerMeasurement(void) { return 0; }

QV_EXPORT int I1_GetSpectrum(float* spectrum, int index)
{
    if (index != 0)
        return 1;
    for (int i = 0; i < 36; ++i)
        spectrum[i] = (float)(i + 1) / 64.0f;
    return 0;
}

#ifndef QV_WITHOUT_TRISTIMULUS
QV_EXPORT int I1_GetTriStimulus(float* tristimulus, int index)
{
    (void)index;
    tristimulus[0] = tristimulus[1] = tristimulus[2] = 0.0f;
    return 0;
}
#endif

QV_EXPORT int I1_SetOption(char const* key, char const* value)
{
    if (strcmp(key, "MeasurementMode") != 0)
        return 1;
    size_t n = strlen(value);
    if (n >= sizeof sMode)
        return 1;
    memcpy(sMode, value, n + 1);
    return 0;
}

QV_EXPORT char const* I1_GetOption(char const* key)
{
    if (strcmp(key, "DeviceType") == 0)
        return "EyeOne";
    if (strcmp(key, "MeasurementMode") == 0)
        return sMode;
    if (strcmp(key, "LastError") == 0)
        return "none";
    return "";
}
