// A page view core on the recording page view over a test roam manager, for
// the page view core's tests.
#pragma once

#include "viewmodel/TileFixtures.h"

#include "support/RecordingCompanions.h"
#include "support/RecordingPageView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace qvtest {

// The recording page view with its state open to the tests.
class CTestPageView : public CRecordingPageView {
public:
    using CRecordingPageView::CRecordingPageView;
    using CRoamBase::m_AutoScreenPending;
    using CRoamBase::m_CrosshairShown;
    using CRoamBase::m_CrosshairX;
    using CRoamBase::m_CrosshairY;
    using CRoamBase::m_DownX;
    using CRoamBase::m_DownY;
    using CRoamBase::m_DraggedGuideShown;
    using CRoamBase::m_DraggedGuideVertical;
    using CRoamBase::m_DraggedGuideX;
    using CRoamBase::m_DraggedGuideY;
    using CRoamBase::m_FirstX;
    using CRoamBase::m_FirstY;
    using CRoamBase::m_Handle;
    using CRoamBase::m_HorizontalGuides;
    using CRoamBase::m_IntegrationTick;
    using CRoamBase::m_Mode;
    using CRoamBase::m_ResolutionX;
    using CRoamBase::m_ResolutionY;
    using CRoamBase::m_PointerInside;
    using CRoamBase::m_PointerX;
    using CRoamBase::m_PointerY;
    using CRoamBase::m_RectClicked;
    using CRoamBase::m_RectFinished;
    using CRoamBase::m_RectPresent;
    using CRoamBase::m_RubberBanding;
    using CRoamBase::m_SecondX;
    using CRoamBase::m_SecondY;
    using CRoamBase::m_Selections;
    using CRoamBase::m_Tool;
    using CRoamBase::m_VerticalGuides;
    using CRoamBase::m_ZeroPointMode;

    // A measurement rectangle of a tool, as the mouse leaves it.
    void SetRectangle(int tool, double x0, double y0, double x1, double y1, bool rubberBanding)
    {
        m_Tool = m_Mode = tool;
        m_FirstX = x0;
        m_FirstY = y0;
        m_SecondX = x1;
        m_SecondY = y1;
        m_RectPresent = m_RectClicked = true;
        m_RubberBanding = rubberBanding;
        m_RectFinished = !rubberBanding;
        m_Handle = 0;
    }
};

// One page of three inks whose pixels encode their position, a page view on
// it and the companions; the page is opened and attached by the test.
struct SPageView {
    STileView page;
    CTestPageView view;
    CRecordingRuler horizontalRuler{400, 16};
    CRecordingRuler verticalRuler{16, 400};
    CRecordingPosition position;
    CRecordingTools tools;
    CRecordingMagn magnifier{165, 165};
    CRecordingCorner corner;

    SPageView(int pageW, int pageH, int frameW, int frameH, int inks = 3)
        : page(pageW, pageH, inks), view(frameW, frameH, std::max(pageW, frameW) + 16, std::max(pageH, frameH) + 16)
    {
        horizontalRuler.Setup();
        verticalRuler.Setup();
    }
    CTestRoamManager& roam() { return page.roam; }
    // The page's resolution, in its header and in the job's page record.
    void SetResolution(int x, int y)
    {
        page.roam.pages["A.pgb"].xResolution = x;
        page.roam.pages["A.pgb"].yResolution = y;
        page.jobs.GetJob(0)->GetPage(0)->SetXResolution(x);
        page.jobs.GetJob(0)->GetPage(0)->SetYResolution(y);
    }

    // Opens the page at 100 % (the extended ladder has a 300 % level).
    void Open(int orientation = 0, bool extended = false)
    {
        roam().Initialize(&page.jobs, "In:", 4, 0, extended, 0, 0, "", 0, 800, 600, orientation, 3, "Work:");
        ASSERT_TRUE(roam().SyncViewedSeparations());
    }
    // Attaches with every companion (or none), pixels as the unit.
    void Attach(bool companions = true, int gridStyle = 1, float gridSize = 0, int units = 2)
    {
        if (companions)
            view.Attach(&roam(), nullptr, nullptr, &magnifier, &corner, &horizontalRuler, &verticalRuler, &tools,
                        &position, 1, gridStyle, gridSize, units, 0, 0);
        else
            view.Attach(&roam(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                        gridStyle, gridSize, units, 0, 0);
    }
    // Switches the roam manager to a level and tells the view, as the application does.
    void Zoom(int level)
    {
        ASSERT_TRUE(roam().SetDownSampleLevel(level, false, false, true, true));
        view.UpdateView(1 | 128, 0, 0);
    }
    // Turns the cylinder seam on across (the image doubles its width) and redraws.
    void SeamAcross()
    {
        roam().SetCylinderSeam(2);
        view.UpdateView(16, 0, 0);
        view.Update();
    }
    // Opens, attaches and draws.
    void Show(bool companions = true)
    {
        Open();
        Attach(companions);
        view.DrawFrame();
    }
};

// The whole canvas, to compare before and after.
inline std::vector<uint32_t> Snapshot(CRecordingPageView const& v) { return v.canvas.Pixels(); }

// The corners of the measurement rectangle.
inline void ExpectCorners(CRoamBase const& v, double x0, double y0, double x1, double y1)
{
    EXPECT_EQ(v.FirstCornerX(), x0);
    EXPECT_EQ(v.FirstCornerY(), y0);
    EXPECT_EQ(v.SecondCornerX(), x1);
    EXPECT_EQ(v.SecondCornerY(), y1);
}

inline int Differences(std::vector<uint32_t> const& a, std::vector<uint32_t> const& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

} // namespace qvtest
