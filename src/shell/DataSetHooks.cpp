// The data-set popups, their select hooks, the name questions, the selection
// window and the paper colour.
#include "dialogs/SessionDialogs.h"
#include "shell/AlertDialogs.h"
#include "shell/QuarryviewUI.h"

namespace {

// The core asks into zeroed 32-byte buffers: 31 bytes of name and a zero.
constexpr int kNameBuffer = 32;

bool AskName(int layoutID, char* name, fw::Commander* super)
{
    if (name == nullptr)
        return false;
    session_dialogs::SetEndingCheck(&ModalDialogsEnding);
    return session_dialogs::AskDataSetName(layoutID, name, kNameBuffer, super);
}

} // namespace

bool CQuarryviewUI::UIAskSelectionSetName(char* name) { return AskName(6500, name, this); }
bool CQuarryviewUI::UIAskDotGainSetName(char* name) { return AskName(6200, name, this); }
bool CQuarryviewUI::UIAskDotGainColorName(char* name) { return AskName(6900, name, this); }
bool CQuarryviewUI::UIAskSpectralDataSetName(char* name) { return AskName(9100, name, this); }
bool CQuarryviewUI::UIAskSpectralDataColorName(char* name) { return AskName(9200, name, this); }
bool CQuarryviewUI::UIAskLightSourceSetName(char* name) { return AskName(9500, name, this); }
bool CQuarryviewUI::UIAskToneCurveSetName(char* name) { return AskName(6700, name, this); }
bool CQuarryviewUI::UIAskToneCurveColorName(char* name) { return AskName(6800, name, this); }

void CQuarryviewUI::UIUpdateDotGainSetMenu(CDotGainManager*, int) {}
void CQuarryviewUI::UIUpdateSpectralDataSetMenu(CSpectralDataManager*, int) {}
void CQuarryviewUI::UIUpdateLightSourceSetMenu(CSpectralDataManager*, int) {}
void CQuarryviewUI::UIUpdateToneCurveSetMenu(CToneCurveManager*, int) {}
void CQuarryviewUI::UISelectDotGainSet(int) {}
void CQuarryviewUI::UISelectDotGainColor(int) {}
void CQuarryviewUI::UISelectSpectralDataSet(int) {}
void CQuarryviewUI::UISelectSpectralDataColor(int) {}
void CQuarryviewUI::UISelectLightSourceSet(int) {}
void CQuarryviewUI::UISelectToneCurveSet(int) {}
void CQuarryviewUI::UISelectToneCurveColor(int) {}
void CQuarryviewUI::UISelectCropSelectionSet(int, unsigned) {}
void CQuarryviewUI::UIUpdateSelectionWindow(void*) {}
void CQuarryviewUI::UIShowPaperColor(CColor*) {}
void CQuarryviewUI::UIUpdatePaperColorMenu(CColorManager*) {}
void CQuarryviewUI::UIUpdatePaperColorSubsetMenu(CColorManager*) {}
