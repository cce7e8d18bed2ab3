// A recording core for the data-set tests: the window states the hooks are
// handed are kept byte for byte, the density tool's results are scripted,
// and the core's managers are loaded from the settings store of the test
// data root (wiped first, so every case starts from the default lists).
#pragma once

#include "support/RecordingCore.h"

#include "database/DataBase.h"
#include "database/Records.h"
#include "database/Status.h"
#include "inputs/MultiConnectionManager.h"
#include "measure/spectral/SpectralDataManager.h"
#include "viewmodel/RoamManager.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// Removes the user's data-set and status files so the managers start from
// their defaults.
inline void WipeDataSetFiles()
{
    CDataBase db;
    for (char const* name : {kDotGainFile, kToneCurveFile, kSpectralFile, kLightSourceFile, kStatusFile})
        db.DeleteUsrFile(name);
}

// A dialog confirmed with this text typed or chosen.
inline CRecordingCore::SAnswer Confirmed(std::string text)
{
    CRecordingCore::SAnswer answer;
    answer.result = true;
    answer.text = std::move(text);
    return answer;
}

class CDataSetCore : public CRecordingCore {
public:
    CDataSetCore() = default;

    // Loads every data-set manager and the status record from the store.
    void LoadManagers()
    {
        CDataBase* db = DataBase();
        StatusManager()->Init(db);
        SpectralDataManager()->LoadDefaults(db);
        LightSourceManager()->LoadDefaults(db);
        DotGainManager()->Load(db);
        ToneCurveManager()->Load(db);
    }

    void UIUpdateSpectralDataView(unsigned char* flags, CSpectralDataSet* set, int color, CScannerManager* devices,
                                  int device) override
    {
        CRecordingCore::UIUpdateSpectralDataView(flags, set, color, devices, device);
        spectralState.assign(flags, flags + kSpectralViewStateSize);
        spectralColor = color;
        spectralShown = set;
    }
    void UIUpdateDotGainView(unsigned char* flags, CDotGainSet* set) override
    {
        CRecordingCore::UIUpdateDotGainView(flags, set);
        dotGainState.assign(flags, flags + kDotGainViewStateSize);
        dotGainShown = set;
    }
    void UIUpdateToneCurveView(unsigned char* flags, CToneCurveSet* set) override
    {
        CRecordingCore::UIUpdateToneCurveView(flags, set);
        toneState.assign(flags, flags + kToneCurveViewStateSize);
        toneShown = set;
    }

    bool DensityResults(SDensityResult* results, int* tool) override
    {
        if (density.empty())
            return false;
        for (int i = 0; i < kDensityResults; ++i)
            results[i] = i < int(density.size()) ? density[size_t(i)] : SDensityResult{};
        *tool = densityTool;
        return true;
    }

    void SetPageOnViewForTest(bool on) { m_PageOnView = on; }
    void SetCurrentInputForTest(int index) { m_CurrentInput = index; }
    void SetLightSourceDeviceForTest(int index) { m_LightSourceDevice = index; }

    std::vector<uint8_t> spectralState, dotGainState, toneState;
    int spectralColor = 0;
    CSpectralDataSet* spectralShown = nullptr;
    CDotGainSet* dotGainShown = nullptr;
    CToneCurveSet* toneShown = nullptr;
    std::vector<SDensityResult> density;
    int densityTool = 20;
};

} // namespace qvtest
