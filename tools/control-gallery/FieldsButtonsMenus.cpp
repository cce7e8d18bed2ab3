// Gallery pictures of the number and read-only fields, the help buttons, the
// colour panes, the control fixes and the popups, with graphics of the
// gallery's own drawing.
#include "GalleryPictures.h"

#include "controls/ColorPanes.h"
#include "controls/ControlFixes.h"
#include "controls/HelpButtons.h"
#include "controls/Popups.h"
#include "controls/ReadOnlyText.h"
#include "controls/TextFields.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/TextTraits.h"
#include "uisupport/UiTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>

#include <memory>

namespace {

// A new QImage holds undefined pixels, so it is cleared before an icon is drawn on it.
QImage Canvas(int size = 32)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A magnifier over a dashed rectangle: the zoom-area tool.
QImage ZoomAreaIcon()
{
    QImage icon = Canvas();
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    p.drawRect(3, 3, 22, 16);
    p.setPen(QPen(Qt::black, 2.5));
    p.drawEllipse(QPointF(17, 17), 7, 7);
    p.drawLine(QPointF(22, 22), QPointF(29, 29));
    return icon;
}

// Half dark, half light; pressed states darker.
QImage NegativeIcon(bool on, bool pressed)
{
    QImage icon = Canvas();
    QPainter p(&icon);
    QColor dark = pressed ? QColor(0x10, 0x10, 0x10) : QColor(0x30, 0x30, 0x30);
    QColor light = pressed ? QColor(0xB0, 0xB0, 0xB0) : QColor(0xF0, 0xF0, 0xF0);
    // Fills the whole square with one shade, then covers its left half with the other. On gives a
    // light left and a dark right half, off the reverse.
    p.fillRect(2, 2, 28, 28, on ? dark : light);
    p.fillRect(2, 2, 14, 28, on ? light : dark);
    p.setPen(Qt::black);
    // A one-pixel pen covers one pixel more than the size given, so 27 puts the frame on the edge
    // of the 28-pixel fill.
    p.drawRect(2, 2, 27, 27);
    return icon;
}

// A paper sheet with a folded corner; its style marks it: plain, hatched,
// dotted, striped...
QImage PaperStyleIcon(int style)
{
    // The sheet takes up only the top left of the canvas, from 3 to 19 across and 2 to 19 down.
    // The rest stays transparent.
    QImage icon = Canvas();
    QPainter p(&icon);
    QPainterPath sheet;
    sheet.moveTo(3, 2);
    sheet.lineTo(14, 2);
    sheet.lineTo(19, 7);
    sheet.lineTo(19, 19);
    sheet.lineTo(3, 19);
    sheet.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(sheet);
    p.drawLine(14, 2, 14, 7);
    p.drawLine(14, 7, 19, 7);
    // Set after the outline and the fold are drawn, so that it trims only the marks. The hatching
    // below relies on it, as its lines start and end outside the sheet.
    p.setClipPath(sheet);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    // The marks repeat every four styles: 0 and 4 are plain, 1 and 5 hatched, 2 and 6 dotted, 3
    // and 7 striped.
    switch (style % 4) {
    case 1:
        // Each line climbs 16 pixels to the right. The first, at d = -20, runs from (-17, 19) to
        // (-1, 3) and is clipped away whole, while later ones cross the sheet until they leave it
        // on the right.
        for (int d = -20; d < 24; d += 4)
            p.drawLine(3 + d, 19, 19 + d, 3);
        break;
    case 2:
        for (int y = 5; y < 19; y += 3)
            for (int x = 5; x < 19; x += 3)
                p.drawPoint(x, y);
        break;
    case 3:
        // Stripes at 9, 12, 15 and 18, all below the fold, which ends at 7.
        for (int y = 9; y < 19; y += 3)
            p.drawLine(3, y, 19, y);
        break;
    default:
        break;
    }
    return icon;
}

// A paper-colour style icon as a colour icon: transparent around the sheet.
QImage PaperButtonIcon()
{
    QImage icon = Canvas();
    QPainter p(&icon);
    p.fillRect(8, 6, 16, 20, QColor(0xFF, 0xF4, 0xD0));
    p.setPen(Qt::black);
    p.drawRect(8, 6, 15, 19);
    return icon;
}

QImage PictureArt()
{
    // Needs no clearing, since the opaque gradient covers the whole image. The size is that of the
    // picture panes in BuildControlFixes, 96 x 48.
    QImage art(96, 48, QImage::Format_ARGB32);
    QPainter p(&art);
    QLinearGradient g(0, 0, 96, 0);
    g.setColorAt(0, QColor(0x20, 0x50, 0xA0));
    g.setColorAt(1, QColor(0xE0, 0x80, 0x20));
    p.fillRect(art.rect(), g);
    p.setPen(Qt::white);
    p.drawText(art.rect(), Qt::AlignCenter, "PICT 128");
    return art;
}

// Shared by the registration below and the ToggleGraphics of BuildHelpButtons, which must name the
// same images.
constexpr int kToggleOn = 9001, kToggleOnPressed = 9002, kToggleOff = 9003, kToggleOffPressed = 9004;

// Builders that show these graphics call this first, so each picture can be built without the
// others, and the same ids may be registered several times in a run. Picture 129 must stay out of
// the list, because BuildControlFixes uses it as the missing one.
void RegisterGalleryGraphics()
{
    fw::RegisterGraphic(fw::kGraphicColorIcon, 4110, ZoomAreaIcon());
    fw::RegisterGraphic(fw::kGraphicColorIcon, kToggleOn, NegativeIcon(true, false));
    fw::RegisterGraphic(fw::kGraphicColorIcon, kToggleOnPressed, NegativeIcon(true, true));
    fw::RegisterGraphic(fw::kGraphicColorIcon, kToggleOff, NegativeIcon(false, false));
    fw::RegisterGraphic(fw::kGraphicColorIcon, kToggleOffPressed, NegativeIcon(false, true));
    // The same number is registered again in the loop below, there as an icon family.
    fw::RegisterGraphic(fw::kGraphicColorIcon, 612, PaperButtonIcon());
    // Ids 610 to 617 become styles 0 to 7, so 611 is hatched and 612 dotted.
    for (int style = 610; style <= 617; ++style)
        fw::RegisterGraphic(fw::kGraphicIconFamily, style, PaperStyleIcon(style - 610));
    fw::RegisterGraphic(fw::kGraphicPicture, 128, PictureArt());
}

// The parent owns the label, and the rectangle is in the parent's coordinates. That matters where
// a label sits inside a sub-view instead of the gallery view.
QLabel* Label(QWidget* parent, QString const& text, QRect where)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(where);
    return label;
}

// ---- Number and read-only fields --------------------------------------------

Step BuildTextFields(fw::View* w)
{
    // The body only creates and places the controls. Whatever depends on the current target or on
    // which half of a pair shows is left to the returned step.
    w->resize(560, 300);
    fw::TextTraits red;
    // Channels have 16 bits, so 0xC000 is three quarters of full red. The traits are registered as
    // 2100 before the captions of the pairs below ask for that number.
    red.color = {0xC000, 0, 0};
    red.style = fw::kStyleBold;
    fw::RegisterTextTraits(2100, red);

    auto field = [w](int x, int y, int mode, char const* text) {
        auto* f = new CEditText(fw::MakePaneInfo(126), nullptr, 0, 255, nullptr, w);
        f->setGeometry(x, y, 110, 26);
        f->SetNumericMode(mode);
        f->SetText(text);
        return f;
    };
    Label(w, "Numbers:", QRect(10, 14, 90, 20));
    field(100, 10, 1, "12.5");
    Caption(w, "one decimal", QRect(100, 38, 110, 18));
    field(230, 10, 2, "0.25");
    Caption(w, "two decimals", QRect(230, 38, 110, 18));
    // Kept in a variable because the letters stand as typed until the returned step moves the
    // target away from the field.
    CEditText* pasted = field(360, 10, 1, "abc");
    Caption(w, "letters, reformatted", QRect(350, 38, 130, 18));

    // Pairs of a caption and a field.
    Label(w, "Pairs:", QRect(10, 74, 90, 20));
    // Lays a caption over a field with the same text and links the two in both directions. The
    // caption starts 4 pixels in from the field's left and top and ends on its right and bottom
    // edges: x + 4 + 106 = x + 110, and 74 + 22 = 70 + 26. The field is returned, since the step
    // works on the pair through it.
    auto pair = [w](int x, char const* text) {
        auto* f = new CEditText(fw::MakePaneInfo(20), nullptr, 0, 255, nullptr, w);
        f->setGeometry(x, 70, 110, 26);
        f->SetNumericMode(1);
        f->SetText(text);
        auto* s = new CStaticText(fw::MakePaneInfo(21), text, 2100, w);
        s->setGeometry(x + 4, 74, 106, 22);
        s->SetPairedEditText(f);
        f->SetPairedStaticText(s);
        return f;
    };
    CEditText* captionFront = pair(100, "4.5");
    Caption(w, "caption in front", QRect(100, 98, 110, 18));
    CEditText* fieldFront = pair(230, "4.5");
    Caption(w, "field in front", QRect(230, 98, 110, 18));
    CEditText* empty = pair(360, "");
    Caption(w, "empty: field disabled", QRect(350, 98, 130, 18));

    Label(w, "Read-only:", QRect(10, 134, 90, 20));
    auto* readOnly = new CNoEditText(fw::MakePaneInfo(30), nullptr, 0, 255, w);
    readOnly->setGeometry(100, 130, 200, 26);
    readOnly->SetText("Selectable, never edited");
    // The range covers the 10 letters of "Selectable".
    readOnly->SetSelection(0, 10);
    auto* pattern = new CHelpEditText(fw::MakePaneInfo(31), nullptr, 0, 255, w);
    pattern->setGeometry(320, 130, 160, 26);
    pattern->SetText("%3n_%1j*.tif");
    Caption(w, "pattern with help tags", QRect(320, 158, 160, 18));

    Label(w, "Styled:", QRect(10, 194, 90, 20));
    auto* styled = new CStyleEditText(fw::MakePaneInfo(32), nullptr, 0, w);
    styled->setGeometry(100, 190, 380, 70);
    styled->SetText("Job names starting with 123 and ending in .tif, any page side");
    fw::TextTraits blue;
    blue.color = {0, 0, 0xC000};
    blue.style = fw::kStyleBold;
    fw::TextTraits green;
    green.color = {0, 0x8000, 0};
    green.style = fw::kStyleItalic;
    green.size = 12;
    // Offsets count from 0 and leave out the end: 24 to 27 is "123" and 42 to 46 is ".tif". They
    // index the text set above, so a change to its wording means counting them again.
    styled->SetRunStyle(24, 27, blue);
    styled->SetRunStyle(42, 46, blue);
    styled->SetRunStyle(48, 62, green);
    Caption(w, "runs keep their own style", QRect(100, 262, 380, 18));

    // Holds bare pointers to the view and its children, so it must run while the view still
    // exists.
    return [pasted, captionFront, fieldFront, empty, w] {
        // The field has to become the target first, because it is the loss of the target that
        // reformats it.
        fw::Commander::SwitchTarget(pasted);
        fw::Commander::SwitchTarget(nullptr); // reformats "abc" to 0.0
        captionFront->ShowCaption();
        fieldFront->ShowField();
        empty->ShowCaption();
        // Moves the keyboard focus to the view itself, so that it doesn't rest in one of the
        // fields.
        w->setFocus();
    };
}

// ---- Help buttons -------------------------------------------------------------

Step BuildHelpButtons(fw::View* w)
{
    RegisterGalleryGraphics();
    w->resize(900, 130);
    // Each control in a slot of 90 pixels, centred, its caption under it.
    int slot = 0;
    // Gives the left edge that centres a control in the next slot and moves on by one slot, so it
    // may be called only once per control. The first, 70 wide, lands at 10 + 0 + 10 = 20. The
    // third, 32 wide, lands at 10 + 180 + 29 = 219.
    auto next = [&slot](int width) { return 10 + 90 * slot++ + (90 - width) / 2; };
    // Works back from the control's edge to the start of its slot, so it needs the same width as
    // the call of next: 219 + 16 - 45 = 190, where the third slot begins.
    auto caption = [w](int at, int width, char const* text) {
        Caption(w, text, QRect(at + width / 2 - 45, 80, 90, 36));
    };

    int at = next(70);
    // A local variable called std doesn't get in the way of std::make_unique further down, since a
    // name in front of :: is looked up among namespaces and types only.
    auto* std = new CHelpStdButton(fw::MakePaneInfo(1), 900, "OK", w);
    std->setGeometry(at, 30, 70, 28);
    caption(at, 70, "std button");
    at = next(70);
    auto* push = new CHelpPushButton(fw::MakePaneInfo(2), 901, "Cancel", w);
    push->setGeometry(at, 30, 70, 28);
    caption(at, 70, "push button");

    // The order is on, on pressed, off, off pressed. Both toggles below share this set and differ
    // in the starting value, 0 or 1.
    fw::ToggleGraphics graphics{kToggleOn, kToggleOnPressed, kToggleOff, kToggleOffPressed, 0};
    at = next(32);
    auto* off = new CHelpToggleButton(fw::MakePaneInfo(3), 4120, fw::kGraphicIcon, graphics, 0, w);
    off->setGeometry(at, 28, 32, 32);
    caption(at, 32, "toggle\noff");
    at = next(32);
    auto* on = new CHelpToggleButton(fw::MakePaneInfo(4), 4120, fw::kGraphicIcon, graphics, 1, w);
    on->setGeometry(at, 28, 32, 32);
    caption(at, 32, "toggle\non");

    at = next(44);
    auto* tool = new CHelpBevelButton(fw::MakePaneInfo(5), 4110, fw::BevelBehavior::Push, {}, nullptr, 0, w);
    tool->setGeometry(at, 22, 44, 44);
    tool->SetContentGraphic(fw::kGraphicColorIcon, 4110);
    caption(at, 44, "bevel\n(graphic)");
    at = next(44);
    auto* toggled = new CHelpBevelButton(fw::MakePaneInfo(6), 4114, fw::BevelBehavior::Toggle, {}, nullptr, 0, w);
    toggled->setGeometry(at, 22, 44, 44);
    toggled->SetContentGraphic(fw::kGraphicColorIcon, 4110);
    // The qualified name calls the base class's function directly, so an override in
    // CHelpBevelButton would be passed over.
    toggled->fw::BevelButton::SetValue(1);
    caption(at, 44, "bevel\n(toggled on)");
    at = next(70);
    auto menu = std::make_unique<fw::Menu>();
    for (char const* item : {"Name", "Number", "Date"})
        menu->AppendItem(item);
    // The button takes the menu over. The local pointer is null from here on, so items must be
    // appended before this line.
    auto* sort = new CHelpBevelButton(fw::MakePaneInfo(7), 1319, fw::BevelBehavior::Push, "Sort", std::move(menu), 1, w);
    sort->setGeometry(at, 22, 70, 44);
    caption(at, 70, "bevel, menu\nof choices");

    at = next(32);
    auto* paper = new CHelpCicnButton(fw::MakePaneInfo(8), 1130, 612, 612, w);
    paper->setGeometry(at, 28, 32, 32);
    caption(at, 32, "paper style\nicon button");
    at = next(32);
    auto* cicn = new CCicnButton(fw::MakePaneInfo(9), 1131, 4110, 4110, w);
    cicn->setGeometry(at, 28, 32, 32);
    caption(at, 32, "icon\nbutton");
    // No step is returned, as these controls show their state as soon as they are built.
    return nullptr;
}

// ---- Colour panes -------------------------------------------------------------

Step BuildColourPanes(fw::View* w)
{
    w->resize(520, 120);
    // Must get no SetColor call, because the picture shows how a pane looks before it has a
    // colour.
    auto* fresh = new CColorPane(fw::MakePaneInfo(1), w);
    fresh->setGeometry(20, 20, 60, 40);
    Caption(w, "never given\na colour", QRect(10, 66, 80, 36));
    auto* coloured = new CColorPane(fw::MakePaneInfo(2), w);
    coloured->setGeometry(110, 20, 60, 40);
    coloured->SetColor({0x2000, 0x9000, 0xD000});
    Caption(w, "a colour", QRect(100, 66, 80, 36));
    auto* thin = new CColorPane(fw::MakePaneInfo(3), w);
    thin->setGeometry(215, 20, 2, 40);
    Caption(w, "2 pixels:\nframe only", QRect(180, 66, 80, 36));
    auto* view = new CColorView(fw::MakePaneInfo(4), w);
    view->setGeometry(270, 14, 100, 52);
    view->SetColor({0xF000, 0xE000, 0x8000});
    // Its parent is the colour view, so the position counts from there: (10, 10) inside is (280,
    // 24) in the gallery view. The label after it is placed the same way.
    auto* inside = new CColorPane(fw::MakePaneInfo(5), view);
    inside->setGeometry(10, 10, 32, 32);
    inside->SetColor({0, 0x6000, 0});
    Label(view, "sub", QRect(52, 18, 40, 16));
    Caption(w, "view with a\nsub-pane over it", QRect(260, 66, 120, 36));
    auto* swatch = new CGAColorSwatchControl(fw::MakePaneInfo(128), 5020, {0xC000, 0x2000, 0x6000}, "Colour", w);
    swatch->setGeometry(410, 26, 60, 28);
    Caption(w, "swatch", QRect(400, 66, 80, 36));
    return nullptr;
}

// ---- Control fixes ------------------------------------------------------------

Step BuildControlFixes(fw::View* w)
{
    RegisterGalleryGraphics();
    w->resize(640, 366);
    auto* closed = new CDisclosureTriangle(fw::MakePaneInfo(1), 700, 0, w);
    closed->setGeometry(20, 20, 16, 16);
    auto* open = new CDisclosureTriangle(fw::MakePaneInfo(2), 701, 1, w);
    open->setGeometry(60, 20, 16, 16);
    Caption(w, "triangle\nclosed, open", QRect(0, 44, 100, 36));

    auto* direct = new COffscreenView(fw::MakePaneInfo(3), w);
    direct->setGeometry(110, 10, 110, 60);
    // Works on a copy of the palette, so that only the Window colour changes and the other roles
    // keep their values.
    QPalette pal = direct->palette();
    pal.setColor(QPalette::Window, QColor(0xDD, 0xE8, 0xF4));
    direct->setPalette(pal);
    Label(direct, "drawn directly", QRect(8, 20, 100, 20));
    Caption(w, "direct view", QRect(110, 72, 110, 18));

    // The invisible click area, outlined by a frame behind it.
    auto* outline = new QFrame(w);
    outline->setFrameShape(QFrame::Box);
    outline->setGeometry(240, 10, 80, 60);
    // Created after the frame, so it lies in front of it. It sits one pixel inside on all sides,
    // which leaves the frame's line visible round a control that paints nothing.
    auto* opaque = new COpaqueControl(fw::MakePaneInfo(4), 702, w);
    opaque->setGeometry(241, 11, 78, 58);
    Caption(w, "opaque control\n(draws nothing)", QRect(230, 72, 100, 36));

    auto* picture = new CPicture(fw::MakePaneInfo(5), 128, w);
    picture->setGeometry(340, 16, 96, 48);
    Caption(w, "picture", QRect(340, 72, 96, 18));
    // Marks the place of a picture that draws nothing. The frame is one pixel larger on each side
    // than the 96 x 48 pane.
    auto* missingOutline = new QFrame(w);
    missingOutline->setFrameShape(QFrame::Box);
    missingOutline->setGeometry(454, 15, 98, 50);
    // No graphic is registered as picture 129, which is what makes this pane the missing one.
    auto* missing = new CPicture(fw::MakePaneInfo(6), 129, w);
    missing->setGeometry(455, 16, 96, 48);
    Caption(w, "missing picture:\nnothing drawn", QRect(450, 72, 106, 36));

    auto* textOff = new CTextButton(fw::MakePaneInfo(7), 703, "Details", 0, w);
    textOff->setGeometry(20, 120, 80, 22);
    auto* textOn = new CTextButton(fw::MakePaneInfo(8), 704, "Summary", 0, w);
    textOn->setGeometry(110, 120, 80, 22);
    textOn->SetValue(1);
    Caption(w, "text buttons, off and on", QRect(10, 146, 190, 18));

    // A tab group of two paired fields and a plain one.
    auto* group = new CTabGroup(nullptr);
    // The group is created without an owner, so its life is tied to the view's here. Without this
    // connection it would outlive the picture.
    QObject::connect(w, &QObject::destroyed, [group] { delete group; });
    std::vector<CEditText*> fields;
    // The fields stand at 220, 290 and 360. The first and the last are paired with captions and
    // the middle one is plain, so that Tab has a field between the two pairs to deal with.
    for (int i = 0; i < 3; ++i) {
        auto* f = new CEditText(fw::MakePaneInfo(40 + i), group, 0, 255, nullptr, w);
        f->setGeometry(220 + i * 70, 118, 60, 26);
        f->SetText(i == 1 ? "plain" : "1.5");
        if (i != 1) {
            auto* s = new CStaticText(fw::MakePaneInfo(50 + i), "1.5", 0, w);
            s->setGeometry(224 + i * 70, 122, 56, 22);
            s->SetPairedEditText(f);
            f->SetPairedStaticText(s);
            // Both pairs start with the caption showing and the field hidden. The returned step
            // then brings the first field forward.
            f->hide();
        }
        fields.push_back(f);
    }
    Caption(w, "tab group: Tab went from the first\npaired field to the last", QRect(210, 146, 220, 36));

    // Six rows of 20 pixels and three columns of 70 take 120 by 210, which leaves room for the
    // headers within 280 by 146.
    auto table = [w](int x, char const* caption) {
        auto* t = new QTableWidget(6, 3, w);
        t->setGeometry(x, 190, 280, 146);
        t->verticalHeader()->setDefaultSectionSize(20);
        t->horizontalHeader()->setDefaultSectionSize(70);
        Caption(w, caption, QRect(x, 340, 280, 18));
        return t;
    };
    QTableWidget* rowTable = table(20, "row selector: row 2, Shift to 4, Command on 6");
    QTableWidget* cellTable = table(330, "cell selector: (1,1) then Shift to (3,2)");
    cellTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    // The selectors receive the addresses of these flags, and static storage keeps the addresses
    // valid after the function returns.
    static char rowFlag = 0, cellFlag = 0;
    auto* rows = new CTableMultiRowSelector(rowTable, &rowFlag);
    auto* cells = new CTableMultiSelector(cellTable, &cellFlag);

    return [fields, rows, cells] {
        // The field is hidden until now, so it is shown before it becomes the target, and it must
        // be the target before the Tab key is sent to it.
        fields[0]->ShowField();
        fw::Commander::SwitchTarget(fields[0]);
        ui_test::TypeKey(fields[0], Qt::Key_Tab);
        // Cells are given as row and column counted from 1, so row 6 is the last of the table. The
        // order of the clicks matters: Shift goes on from the plain click before it, and Command
        // then acts on a row apart from that range.
        rows->ClickSelect({2, 1}, 0);
        rows->ClickSelect({4, 1}, fw::kShiftKey);
        rows->ClickSelect({6, 1}, fw::kCmdKey);
        cells->ClickSelect({1, 1}, 0);
        cells->ClickSelect({3, 2}, fw::kShiftKey);
    };
}

// ---- Popups -------------------------------------------------------------------

struct SGalleryJobs {
    // Jobs 0, 2 and 3 are of one page geometry, 1 and 4 of others.
    bool SamePageGeometry(int a, int b)
    {
        // Jobs 0, 2 and 3 map to group 0 and any other job to its own number. So 2 and 3 match, 1
        // and 4 don't, and each job matches itself.
        auto group = [](int j) { return j == 0 || j == 2 || j == 3 ? 0 : j; };
        return group(a) == group(b);
    }
};

// Builds a new menu on each call, since every button takes ownership of the one it is given.
std::unique_ptr<fw::Menu> PaperMenu()
{
    auto menu = std::make_unique<fw::Menu>();
    for (char const* item : {"White", "Subsets", "Cream", "Newsprint", "Grey board"})
        menu->AppendItem(item);
    auto sub = std::make_unique<fw::Menu>();
    for (char const* item : {"All colours", "Offset papers", "Boards"})
        sub->AppendItem(item);
    // Items count from 1, so the submenu hangs on "Subsets". The menu takes it over, which leaves
    // sub null.
    menu->SetSubmenu(2, std::move(sub));
    return menu;
}

// Shared by the closed and the open popup pictures, so both list the same five jobs, one for each
// number SGalleryJobs knows. The geometry comes in as a bare pointer that isn't owned here, and
// the callers pass static objects that outlast the view.
CPopupButton* JobPopup(fw::View* w, CJobGeometry* jobs)
{
    auto* popup = new CPopupButton(fw::MakePaneInfo(3), 1400, w);
    for (char const* job : {"1001 Cover", "1002 Poster A1", "1003 Inside pages", "1004 Flyer", "1005 Banner"})
        popup->AppendItem(job);
    popup->SetValue(1);
    popup->SetJobGeometry(jobs);
    return popup;
}

Step BuildPopups(fw::View* w)
{
    RegisterGalleryGraphics();
    w->resize(640, 110);
    auto* standard = new CStdPopupMenu(fw::MakePaneInfo(1), 1319, w);
    for (char const* item : {"Job number", "Job name", "Location"})
        standard->AppendItem(item);
    // Item 2, counted from 1, is "Job name".
    standard->SetValue(2);
    standard->setGeometry(10, 20, 140, 26);
    Caption(w, "standard popup", QRect(10, 50, 140, 18));

    auto* chosen = new CPopupButton(fw::MakePaneInfo(2), 1319, w);
    for (char const* item : {"Sort Jobs By", "Job number", "Job name", "Location"})
        chosen->AppendItem(item);
    // The title "Sort Jobs By" takes up item 1 of this list, so "Job name" is item 3 here and not
    // 2 as in the popup before it.
    chosen->SetValue(3);
    chosen->SetChosenMenu(true);
    chosen->setGeometry(170, 20, 140, 26);
    Caption(w, "popup button,\nchosen-menu mode", QRect(170, 50, 140, 36));

    // Static because the popup is given a pointer to the geometry and the geometry one to the
    // jobs, and both must last after this function returns. A second call uses the same two
    // objects again.
    static SGalleryJobs jobs;
    static CJobGeometryOf<SGalleryJobs> geometry(&jobs);
    CPopupButton* popup = JobPopup(w, &geometry);
    popup->setGeometry(330, 20, 150, 26);
    Caption(w, "job popup", QRect(330, 50, 150, 18));

    int x = 500;
    // Three buttons at 500, 544 and 588, the last ending at 624 within the 640 of the view. The
    // counter picks both the swatch colour and the paper style, 610 to 612: plain, hatched and
    // dotted.
    for (int style = 0; style < 3; ++style) {
        auto* bevel = new CPageBevelButton(fw::MakePaneInfo(130), 1130, fw::BevelBehavior::Push, PaperMenu(), 1, w);
        bevel->setGeometry(x, 18, 36, 36);
        static fw::RGBColor const colours[] = {{0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0xF400, 0xD800}, {0xC000, 0xC400, 0xC800}};
        bevel->SetSwatchColor(colours[style]);
        bevel->SetSwatchStyle(610 + style);
        x += 44;
    }
    Caption(w, "page bevel buttons", QRect(490, 58, 140, 18));
    return nullptr;
}

// The menus as they are while open, side by side: the job popup with Control
// held (other page geometries disabled) and the page bevel button's menu with
// its subsets submenu.
Step BuildOpenMenus(fw::View* w)
{
    RegisterGalleryGraphics();
    w->resize(620, 200);
    static SGalleryJobs jobs;
    static CJobGeometryOf<SGalleryJobs> geometry(&jobs);
    CPopupButton* popup = JobPopup(w, &geometry);
    popup->setGeometry(10, 10, 170, 26);
    auto* bevel = new CPageBevelButton(fw::MakePaneInfo(130), 1130, fw::BevelBehavior::Push, PaperMenu(), 1, w);
    bevel->setGeometry(330, 10, 36, 36);
    bevel->SetSwatchColor({0xFFFF, 0xF400, 0xD800});
    bevel->SetSwatchStyle(611);
    // Item 3 is "Cream".
    bevel->GetMenu()->SetItemMark(3, fw::kCheckMark);
    bevel->SetSubmenuMarks(1);
    // These labels stay empty until the step below grabs the open menus into them. They are
    // created here so that they belong to the view, and get their place and size only once the
    // size of each menu is known.
    auto* popupShot = new QLabel(w);
    auto* menuShot = new QLabel(w);
    auto* subShot = new QLabel(w);
    Caption(w, "job popup, Control held", QRect(10, 176, 170, 18));
    Caption(w, "page bevel menu and subsets", QRect(330, 176, 280, 18));

    // Opens each menu for real, copies it into a label and closes it again. A menu must be grabbed
    // while it is open, and the first is closed before the second is opened, so that the two don't
    // get in each other's way.
    return [popup, bevel, popupShot, menuShot, subShot] {
        ui_test::Click(popup, QPoint(20, 13), Qt::ControlModifier);
        // The list of a combo box sits in a popup window of its own. Taking the window instead of
        // the view includes the frame round the list.
        QWidget* list = popup->view()->window();
        popupShot->setPixmap(list->grab());
        popupShot->setGeometry(10, 40, list->width(), list->height());
        popup->hidePopup();
        // Lets the closing of the list take effect before the next click is sent.
        QApplication::processEvents();

        ui_test::Click(bevel, QPoint(10, 10));
        QMenu* menu = bevel->GetMenu()->GetQMenu();
        QMenu* sub = bevel->GetMenu()->GetSubmenu(2)->GetQMenu();
        // Highlights "Subsets" in the parent menu, so that its picture shows which item the
        // submenu belongs to.
        menu->setActiveAction(bevel->GetMenu()->ActionOfItem(2));
        // The item's rectangle is in the menu's coordinates, while popup wants a place on the
        // screen. The submenu opens at the top right corner of its item.
        sub->popup(menu->mapToGlobal(menu->actionGeometry(bevel->GetMenu()->ActionOfItem(2)).topRight()));
        // Pending show and layout events are handled first, so that both menus are complete when
        // they are grabbed.
        QApplication::processEvents();
        menuShot->setPixmap(menu->grab());
        menuShot->setGeometry(330, 50, menu->width(), menu->height());
        subShot->setPixmap(sub->grab());
        // Rebuilds the open arrangement inside the picture: level with its item and overlapping
        // the parent menu by 4 pixels. For a menu 120 wide the submenu starts at 330 + 120 - 4 =
        // 446.
        subShot->setGeometry(330 + menu->width() - 4, 50 + menu->actionGeometry(bevel->GetMenu()->ActionOfItem(2)).top(),
                             sub->width(), sub->height());
        // Closed from the inside out, the submenu before its parent.
        sub->hide();
        menu->hide();
        QApplication::processEvents();
    };
}

} // namespace

// Pairs the name of each picture with its builder. The builders are only stored here and not
// called, so no widget or graphic is made until a picture is asked for. A new builder has to be
// entered in this list to be reached, as the functions are local to the file.
std::vector<SPicture> FieldButtonAndMenuPictures()
{
    return {
        {"text-fields", BuildTextFields},
        {"help-buttons", BuildHelpButtons},
        {"colour-panes", BuildColourPanes},
        {"control-fixes", BuildControlFixes},
        {"popups", BuildPopups},
        {"open-menus", BuildOpenMenus},
    };
}
