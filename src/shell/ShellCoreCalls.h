// The core operations that commands call, as one narrow interface: the
// application object answers it by calling the core (CShellCoreCallsOfCore),
// a recording fake answers it in the tests, so that the whole command table
// can be checked as one table.
//
// One list (QV_SHELL_CORE_CALLS) declares every operation once: X(name,
// parameters, arguments). Colours come as the message's 16-bit components.
#pragma once

#include "platform/ui/Types.h"

#include <string>

// Turns one macro list into the methods of two classes: an abstract interface through which
// commands reach the core, and a subclass that holds a reference to the core and redeclares each
// method as an override. Calls made through the base class are dispatched virtually, so a caller
// need not know which implementation answers. The operations return nothing; the two questions
// that do return a value stand outside the list and are written by hand in both classes. A new
// operation is one new entry, which every concrete implementation must then define. The core is
// only forward declared, which is enough for a reference.
class CQuarryview;

// The page operations that commands start.
enum class EPageOperation { Merge, Rotate, Clean, Knockout, Crop };

// Each entry hands X three arguments, and the parentheses around the second and third keep their
// commas from splitting them: SetDotGainValues has three parameters, yet they travel as one
// argument. An operation without parameters still needs both empty pairs. The third part repeats
// the parameter names without types, in the same order, so that an expansion can write a call as
// well as a declaration. Every line but the last ends in a backslash, so an entry added at the end
// needs one on the line before it. A // comment between entries would swallow the rest, since
// lines are joined before comments are removed.
#define QV_SHELL_CORE_CALLS(X)                                                                                       \
    X(SelectFilter, (), ())                                                                                          \
    X(ImportColorData, (), ())                                                                                       \
    X(ImportDotGainData, (), ())                                                                                     \
    X(ImportSpectralData, (), ())                                                                                    \
    X(ExportColorData, (), ())                                                                                       \
    X(ExportDotGainData, (), ())                                                                                     \
    X(ExportSpectralData, (), ())                                                                                    \
    X(SetSeparationLayout, (int layout), (layout))                                                                   \
    X(SetRIPMode, (int held), (held))                                                                                \
    X(IncrementalRefresh, (), ())                                                                                    \
    X(FullRefresh, (), ())                                                                                           \
    X(ToggleToolbarOption, (), ())                                                                                   \
    X(SetCylinderSeam, (int seam), (seam))                                                                           \
    X(SelectHandTool, (), ())                                                                                        \
    X(SelectSelectionTool, (), ())                                                                                   \
    X(SelectMeasurementTools, (), ())                                                                                \
    X(SelectZoomInTool, (), ())                                                                                      \
    X(SelectZoomOutTool, (), ())                                                                                     \
    X(SelectZoomAreaTool, (), ())                                                                                    \
    X(SelectObjectMeasurementTool1D, (), ())                                                                         \
    X(SelectObjectMeasurementTool2D, (), ())                                                                         \
    X(SelectScreenMeasurementTool, (), ())                                                                           \
    X(SelectScreenMeasurementToolAuto, (), ())                                                                       \
    X(SelectColorMeasurementTool, (), ())                                                                            \
    X(SelectDensityMeasurementTool, (), ())                                                                          \
    X(SelectBarcodeMeasurementTool, (), ())                                                                          \
    X(SelectSurfacePatternTool, (), ())                                                                              \
    X(SetColorDensityAperture, (int aperture), (aperture))                                                           \
    X(ToggleRoamSelectionMode, (), ())                                                                               \
    X(OpenInputManager, (unsigned mode), (mode))                                                                     \
    X(ZoomIn, (), ())                                                                                                \
    X(ZoomOut, (), ())                                                                                               \
    X(ZoomActualPixels, (), ())                                                                                      \
    X(ZoomBestFit, (), ())                                                                                           \
    X(SetZoomLevel, (int level), (level))                                                                            \
    X(DownsampleAllRemaining, (), ())                                                                                \
    X(ToggleRulers, (), ())                                                                                          \
    X(ToggleGridLines, (), ())                                                                                       \
    X(SetGridSize, (float size), (size))                                                                             \
    X(RotateLeft, (), ())                                                                                            \
    X(RotateRight, (), ())                                                                                           \
    X(MirrorFlip, (), ())                                                                                            \
    X(ToggleShowNegative, (), ())                                                                                    \
    X(OpenColorManager, (int what, int job, int page, int sep, unsigned mode), (what, job, page, sep, mode))        \
    X(ToggleTrapBlack, (), ())                                                                                       \
    X(ToggleViewBlack, (), ())                                                                                       \
    X(ToggleInkLimits, (), ())                                                                                       \
    X(SetMaxInkLimit, (int percent), (percent))                                                                      \
    X(SetMinInkLimit, (int percent), (percent))                                                                      \
    X(SetMaxInkLimitColor, (fw::RGBColor color), (color))                                                            \
    X(SetMinInkLimitColor, (fw::RGBColor color), (color))                                                            \
    X(ToggleControlBox, (), ())                                                                                      \
    X(SetPaperColor, (fw::RGBColor color), (color))                                                                  \
    X(SelectPaperColor, (int index), (index))                                                                        \
    X(SelectPaperColorFromSubset, (int index), (index))                                                              \
    X(ToggleMagnifierWindow, (), ())                                                                                 \
    X(ToggleDotGain, (), ())                                                                                         \
    X(ToggleCompareSeparations, (), ())                                                                              \
    X(ToggleDuplexView, (), ())                                                                                      \
    X(ViewSelection, (), ())                                                                                         \
    X(ToggleToneCurve, (), ())                                                                                       \
    X(ToggleColorManagement, (), ())                                                                                 \
    X(ToggleGamutCheck, (), ())                                                                                      \
    X(ToggleTrapColor, (), ())                                                                                       \
    X(SelectInput, (int index), (index))                                                                             \
    X(SelectJob, (int index, bool control, int source), (index, control, source))                                    \
    X(DeleteJob, (), ())                                                                                             \
    X(OutputJob, (int kind, std::string const& name), (kind, name))                                                  \
    X(FindJob, (bool again), (again))                                                                                \
    X(SortJobsBy, (int key), (key))                                                                                  \
    X(ToggleSeparationOpaqueInk, (int job, int page, int sep), (job, page, sep))                                     \
    X(MarkColorantMissing, (int job, int page, int sep), (job, page, sep))                                           \
    X(MarkSelectedColorantsMissing, (), ())                                                                          \
    X(SetSeparationColor, (int color, int job, int page, int sep), (color, job, page, sep))                          \
    X(DeletePagesAndSeparations, (), ())                                                                             \
    X(OperateOnPages, (EPageOperation operation), (operation))                                                       \
    X(ViewPage, (), ())                                                                                              \
    X(SelectPageAndSeparation, (int job, int page), (job, page))                                                     \
    X(SelectPageSeparations, (int job, int page, int all), (job, page, all))                                         \
    X(SelectSeparation, (int next), (next))                                                                          \
    X(ModifySeparations, (), ())                                                                                     \
    X(ShowMultiSelectionDialog, (), ())                                                                              \
    X(ApproveJob, (), ())                                                                                            \
    X(RejectJob, (), ())                                                                                             \
    X(ToggleThumbnails, (), ())                                                                                      \
    X(ToggleJobNotes, (), ())                                                                                        \
    X(RemapPages, (), ())                                                                                            \
    X(ApplyDownSampleOptions, (), ())                                                                                \
    X(OpenOptions, (unsigned mode), (mode))                                                                          \
    X(OpenFilterManager, (unsigned mode), (mode))                                                                    \
    X(OpenSiteManager, (unsigned mode), (mode))                                                                      \
    X(OpenUserManager, (unsigned mode), (mode))                                                                      \
    X(OpenPageSetupManager, (unsigned mode), (mode))                                                                 \
    X(ShowEventLog, (int mode), (mode))                                                                              \
    X(EndPrinting, (), ())                                                                                           \
    X(Logon, (), ())                                                                                                 \
    X(ToggleSquarePixels, (), ())                                                                                    \
    X(CloseMeasurementTools, (), ())                                                                                 \
    X(ToggleDotGainWindow, (), ())                                                                                   \
    X(SelectDotGainSet, (int index), (index))                                                                        \
    X(DeleteDotGainSet, (), ())                                                                                      \
    X(NewDotGainColor, (int index), (index))                                                                         \
    X(DeleteDotGainColor, (), ())                                                                                    \
    X(SetDotGainValid, (int on), (on))                                                                               \
    X(SetDotGainValues, (float laserDot, float exposure, int dotSense), (laserDot, exposure, dotSense))             \
    X(ApplyDotGainSet, (bool commit), (commit))                                                                      \
    X(ToggleDuplexSide, (), ())                                                                                      \
    X(SetDuplexOpacity, (float opacity), (opacity))                                                                  \
    X(SetDuplexFlip, (int flip), (flip))                                                                             \
    X(ToggleSelectionWindow, (), ())                                                                                 \
    X(SelectCropSelectionSet, (int index), (index))                                                                  \
    X(SelectCropSelection, (int index), (index))                                                                     \
    X(DeleteCropSelectionSet, (), ())                                                                                \
    X(DeleteCurrentSelection, (), ())                                                                                \
    X(ShowSelectionWindow, (bool show), (show))                                                                      \
    X(ToggleToneCurveWindow, (), ())                                                                                 \
    X(SelectToneCurveSet, (int index), (index))                                                                      \
    X(DeleteToneCurveSet, (), ())                                                                                    \
    X(NewToneCurveColor, (int index), (index))                                                                       \
    X(DeleteToneCurveColor, (), ())                                                                                  \
    X(SetToneCurveOption1, (bool on), (on))                                                                          \
    X(SetToneCurveUnits, (int units), (units))                                                                       \
    X(SetToneCurveOption2, (bool on), (on))                                                                          \
    X(CommitToneCurveSet, (bool commit), (commit))                                                                   \
    X(SetToneCurveMode, (int mode), (mode))                                                                          \
    X(EditToneCurvePoint, (int index, float value, int input), (index, value, input))                                \
    X(ToggleSpectralDataWindow, (), ())                                                                              \
    X(SelectSpectralDataSet, (int index), (index))                                                                   \
    X(DeleteSpectralDataSet, (), ())                                                                                 \
    X(CopySpectralDataColor, (int index), (index))                                                                   \
    X(DeleteSpectralDataColor, (), ())                                                                               \
    X(SetSpectralDataValid, (int on), (on))                                                                          \
    X(SelectSpectralDevice, (int index), (index))                                                                    \
    X(MeasureEmissiveSpectrum, (), ())                                                                               \
    X(MeasureReflectiveSpectrum, (), ())                                                                             \
    X(MeasureSpectrumAverage, (), ())                                                                                \
    X(CommitSpectralDataSet, (bool commit), (commit))                                                                \
    X(SetSpectralDataValue, (int sample, float value), (sample, value))                                              \
    X(SetSpectralDataDensity, (double density), (density))                                                           \
    X(ToggleLightSourceWindow, (), ())                                                                               \
    X(SelectLightSourceSet, (int index), (index))                                                                    \
    X(DeleteLightSourceSet, (), ())                                                                                  \
    X(CommitLightSourceSet, (bool commit), (commit))                                                                 \
    X(SelectColorDevice, (int index), (index))                                                                       \
    X(MeasureLightSource, (), ())                                                                                    \
    X(SetLightSourceValue, (int sample, float value), (sample, value))                                               \
    X(BuildJobInfoText, (), ())                                                                                      \
    X(ShowInputTitle, (int kind, unsigned inactive), (kind, inactive))                                               \
    X(SetViewSize, (int width, int height), (width, height))                                                         \
    X(ToggleNavigatorWindow, (), ())                                                                                 \
    X(InvalidateThumbnails, (), ())                                                                                  \
    X(ToggleSeparationsWindow, (), ())                                                                               \
    X(RefreshSeparationOrder, (), ())                                                                                \
    X(BeginProgress, (), ())                                                                                         \
    X(SetProgress, (int value, int maximum), (value, maximum))                                                       \
    X(EndProgress, (), ())                                                                                           \
    X(UpdateTrafficLights, (), ())                                                                                   \
    X(GoToSelection, (int number), (number))                                                                         \
    X(AddDensityToToneCurve, (), ())                                                                                 \
    X(UpdateControlBox, (), ())

// A class derived from this stays abstract until it defines the whole list and both questions, so
// a new entry also has to be added to a fake before it can be instantiated. Parameter types are
// part of the contract: SetToneCurveOption1 takes bool, so a caller passing 2 delivers true, while
// SetDotGainValid takes int and receives 2. Runs of ints need care, because the compiler cannot
// tell them apart: SetSeparationColor wants color, job, page, sep, while ToggleSeparationOpaqueInk
// starts with job. OutputJob takes its name by reference, so an implementation that keeps it after
// the call must copy the string.
class CShellCoreCalls {
public:
    // The destructor is virtual so that an implementation can be deleted through a pointer to this
    // interface; without that the deletion would be undefined behaviour, and the members of a
    // derived class might not be destroyed. The questions that follow are declared by hand because
    // the list's expansion produces void methods only. A question added here therefore needs its
    // own override line in CShellCoreCallsOfCore, which an entry in the list gets without further
    // work. GridSize answers in float, the same type that SetGridSize takes, so a size can be
    // asked and set again without a conversion.
    virtual ~CShellCoreCalls() = default;
    // What the core answers (not operations: no command calls them alone).
    virtual float GridSize() = 0;
    // The cylinder seam mode of the page on view (1 none, 2 across, 3 down).
    virtual int CylinderSeam() = 0;

// Writes the entry's name directly before its parenthesised parameters, which already is the form
// of a declaration: SetZoomLevel with (int level) becomes virtual void SetZoomLevel (int level) =
// 0. The macro has to accept args although a declaration has no use for it, since each entry
// passes three arguments. The return type is fixed here for the whole list, so an operation cannot
// report failure through a result. The macro is undefined straight after its use because the class
// below gives the same name a different body, which the preprocessor does not accept while the
// first definition stands.
#define QV_DECLARE_CORE_CALL(name, params, args) virtual void name params = 0;
    // Expands to one declaration per entry in list order, from SelectFilter to UpdateControlBox.
    // No semicolon follows, because each declaration brings its own. Types named in the parameters
    // must be known at this point, not where the list is defined: EPageOperation, fw::RGBColor and
    // std::string are all needed here. Two entries with the same name and the same parameter types
    // would be refused as a redeclaration, but the same name with different types would pass as an
    // overload. Adding or moving an entry changes the order of the virtual functions, so all code
    // that includes this header has to be rebuilt together.
    QV_SHELL_CORE_CALLS(QV_DECLARE_CORE_CALL)
#undef QV_DECLARE_CORE_CALL
};

// The interface answered by the core itself.
class CShellCoreCallsOfCore : public CShellCoreCalls {
public:
    // Binds the member to a core that somebody else owns. The core is neither copied nor called
    // here, so the constructor can stay inline while CQuarryview is still an incomplete type. A
    // reference cannot be empty or be turned to another core later, so the methods need no null
    // test and one object serves one core for its whole life. In return the core must outlive this
    // object, or a later operation would reach a destroyed one. The explicit keyword keeps a
    // CQuarryview from silently becoming a temporary of this class when it is passed to a function
    // that expects one.
    explicit CShellCoreCallsOfCore(CQuarryview& core) : m_Core(core) {}
    float GridSize() override;
    int CylinderSeam() override;

// Differs from the macro in the base class in its ending and in the dropped virtual: SetViewSize
// becomes void SetViewSize (int width, int height) override. With override the compiler checks
// that the base has a virtual method of the same signature. Both classes expand the same list, so
// a changed parameter type reaches the two declarations at once. The check matters when only one
// of the two macro bodies is edited: a const added in the base alone would then fail to compile
// here, instead of leaving a method that hides the base's and is not reached through the
// interface.
#define QV_DECLARE_CORE_CALL(name, params, args) void name params override;
    // Declares the overrides without bodies, so each entry also needs a definition in a source
    // file. An entry without one still compiles here and shows up when the program is linked,
    // because the class's virtual functions must all exist. A definition whose parameter types
    // differ from the list is refused by the compiler, as a member cannot be defined without being
    // declared; a type changed in the list must therefore be changed there too. For plain
    // forwarding, the third part of an entry supplies the call: the name SetZoomLevel followed by
    // (level) reads SetZoomLevel (level).
    QV_SHELL_CORE_CALLS(QV_DECLARE_CORE_CALL)
#undef QV_DECLARE_CORE_CALL

private:
    // Not owned: destroying this object leaves the core as it is. The reference is not const, so
    // operations can change the core through it. A copy of this object refers to the same core,
    // not to a second one, and assignment is not available because a class with a reference member
    // has no default assignment operator. This is the only data member, so the object keeps no
    // state of its own between calls; whatever one operation leaves behind for the next is held
    // outside it.
    CQuarryview& m_Core;
};
