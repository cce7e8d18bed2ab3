// Sample content for the gallery's pictures: a job list of four-colour jobs
// as an input would hold it, kept in memory (no input folder behind it).
#pragma once

#include "inputs/ScanManager.h"
#include "inputs/std/STDJobManager.h"

#include <memory>

class CGalleryJobManager : public CSTDJobManager {
public:
    CGalleryJobManager() : CSTDJobManager(nullptr) {}
    CPageBuffer* NewPageBuffer() override { return nullptr; }
    CDownSampleManager* NewDownSampleManager() override { return nullptr; }
    char const* ConnectionName() const override { return "Gallery"; }
    std::vector<std::unique_ptr<CScanManager>> NewScanManagers(int) override { return {}; }
};

// Three jobs of CMYK pages: the first two selected, some pages chosen
// (expanded) and some separations selected; made once, kept to the end.
CJobManager* GallerySampleJobs();

class QWidget;

// The four data-set windows filled from sample sets as the core's view hooks
// would fill them: a dot-gain set of four inks, a tone curve of five points,
// a measured cyan and a daylight source.
void FillSampleDotGain(QWidget* window);
void FillSampleToneCurve(QWidget* window);
void FillSampleSpectralData(QWidget* window);
void FillSampleLightSource(QWidget* window);

// The navigator and the magnifier drawn by their core callbacks from a sample
// page (a colour wash with a registration cross): the navigator with the
// page view's frame, the magnifier round the cross with a measured line.
void FillSampleNavigator(QWidget* window);
void FillSampleMagnifier(QWidget* window);
