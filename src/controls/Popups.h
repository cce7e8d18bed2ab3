// Popup menus that report every completed choice, and the paper-colour
// bevel button.
//
// CStdPopupMenu and CPopupButton broadcast their value message after every
// completed choice, also of the current item again (in addition to the
// broadcast of a changed value). A CPopupButton in chosen-menu mode keeps
// item 1 as a heading out of the choice: while its menu is open the heading is
// out of the menu and the value counts without it; afterwards both are back
// and one broadcast is made. Over a list of jobs, holding Control while the
// menu opens disables the jobs whose first page differs in geometry from the
// current job's, until the menu closes.
//
// CPageBevelButton shows a 21 x 21 swatch of the paper colour with the paper
// style's icon over it, and has a submenu of paper-colour subsets at item 2.
#pragma once

#include "controls/HelpButtons.h"
#include "platform/ui/StdControls.h"

#include <memory>

class CJobManager;

// The question the popup's Control-key restriction asks of the job list whose
// jobs the menu shows (item n being job n - 1).
class CJobGeometry {
public:
    virtual ~CJobGeometry() = default;
    // True when the first pages of jobs a and b (indexes from 0) have the same
    // resolutions, size and orientation.
    virtual bool SamePageGeometry(int jobA, int jobB) = 0;
};

// The question asked of any object with SamePageGeometry(int, int) (the
// input's job manager; a test's list).
template <class JobList>
class CJobGeometryOf : public CJobGeometry {
public:
    explicit CJobGeometryOf(JobList* jobs) : m_Jobs(jobs) {}
    bool SamePageGeometry(int jobA, int jobB) override { return m_Jobs->SamePageGeometry(jobA, jobB); }

private:
    JobList* m_Jobs;
};

class CStdPopupMenu : public fw::PopupMenu {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FIXM");
    CStdPopupMenu(fw::PaneInfo const& info, fw::MessageT valueMessage, QWidget* parent = nullptr);
    void HotSpotResult(int16_t hotSpot) override;
};

class CPopupButton : public fw::PopupMenu {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FXPB");

    CPopupButton(fw::PaneInfo const& info, fw::MessageT valueMessage, QWidget* parent = nullptr);

    void SetChosenMenu(bool chosen) { m_ChosenMenu = chosen; }
    bool GetChosenMenu() const { return m_ChosenMenu; }
    // The job manager whose jobs the menu lists (not owned; null: no
    // restriction).
    void SetJobManager(CJobManager const* jobs);
    // The same for any list that answers the question.
    void SetJobGeometry(CJobGeometry* jobs);
    CJobGeometry* GetJobGeometry() const { return m_JobManager; }

    void HotSpotResult(int16_t hotSpot) override;

    // True while the menu is open through this button's click.
    bool InClick() const { return m_InClick; }

    // The click's steps run as the menu opens (by mouse or keyboard) and
    // closes.
    void showPopup() override;
    void hidePopup() override;

protected:
    // In chosen-menu mode keys and the wheel do not choose past the heading:
    // the keys that would pick an item open the menu, the wheel does nothing.
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void BeginClick();
    void EndClick();

    bool m_ChosenMenu = false;
    CJobGeometry* m_JobManager = nullptr;
    std::unique_ptr<CJobGeometry> m_OwnGeometry; // the job manager's
    bool m_InClick = false;
    bool m_HeadingOut = false;
    bool m_Suspended = false;
    bool m_Restricted = false;
    std::string m_Heading;
};

// Whether choice n of the page bevel button's menu belongs to the submenu
// side: items 2 and 3 always; no item when the submenu is empty; otherwise
// decided by the marks of item n in the menu (menuMark) and in the submenu
// (submenuMark) and by whether the submenu is marked.
bool SubmenuItemState(int n, int submenuItems, char32_t menuMark, char32_t submenuMark, bool submenuMarked);

class CPageBevelButton : public CHelpBevelButton {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("PBVB");
    static constexpr int kSwatchSize = 21;
    static constexpr int kStyleIconSize = 32;
    // The item whose hierarchical menu holds the subsets.
    static constexpr int kSubmenuItem = 2;

    CPageBevelButton(fw::PaneInfo const& info, fw::MessageT valueMessage, fw::BevelBehavior behavior,
                     std::unique_ptr<fw::Menu> menu = nullptr, int currentMenuItem = 0, QWidget* parent = nullptr);

    // The icon (icon family) drawn over the swatch; negative: no swatch.
    void SetSwatchStyle(int style);
    int GetSwatchStyle() const { return m_SwatchStyle; }
    void SetSwatchColor(fw::RGBColor const& color);
    fw::RGBColor GetSwatchColor() const { return m_SwatchColor; }
    // Builds the swatch picture and makes it the face (nothing for a negative
    // style).
    void RebuildSwatch();

    // Clears the menu's marks but items 2 and 3, and the submenu's but its
    // item 1 when value >= 0; a positive value checks submenu item 1 and
    // marks the submenu, a negative one unmarks it.
    void SetSubmenuMarks(int value);
    bool IsSubmenuMarked() const { return m_SubmenuMarked; }
    bool SubmenuItemState(int item) const;

private:
    int m_SwatchStyle = -1;
    fw::RGBColor m_SwatchColor{65535, 65535, 65535};
    bool m_SubmenuMarked = false;
};
