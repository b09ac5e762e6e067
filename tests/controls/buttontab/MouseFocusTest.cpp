/*
 * Moves, presses and releases the mouse on a header in a host window and compares the events,
 * colours, layer order, mouse grab and selection that follow. Both test suites use the same
 * fixture, so each test starts with a new host and header. An EventLog hears only what happens
 * while it lives, which is why the pointer is usually placed before the log is created. A changed
 * focus margin shows up only after the caption has been set again, because that is what runs the
 * layout.
 */
#include "ButtonTabFixture.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using Menlatch::ctrlButtonTabMenu;

namespace {

// A point of the header where only the container lies (right of the caption, clear of the
// picture element at the left).
const QPoint OnContainer(100, 10);

} // namespace

using ButtonTabMouse = HostedHeader;

// A click needs both press and release inside the header; leaving and coming back in between does
// not spoil it. Released outside, the press raises nothing and selects nothing, whatever the style
// in the table.
TEST_F(ButtonTabMouse, PressMoveOutMoveInRelease)
{
    enum Kind { Move, Press, Release };
    // The expected events are those raised by this step alone; inside chooses between OnContainer
    // and a point clear of the header.
    struct Step { Kind kind; bool inside; QStringList expected; };
    struct Row { const char *name; int style; std::vector<Step> steps; bool selectedAfter; };
    const QStringList none;
    const Row rows[] = {
        {"button: back in before release", ctrlButtonTabMenu::ButtonStyle,
         {{Move, true, {"MouseEnter"}}, {Press, true, none}, {Move, false, {"MouseExit"}},
          {Move, true, {"MouseEnter"}}, {Release, true, {"Click"}}},
         true},
        {"button: released outside", ctrlButtonTabMenu::ButtonStyle,
         {{Move, true, {"MouseEnter"}}, {Press, true, none}, {Move, false, {"MouseExit"}},
          {Release, false, none}, {Move, true, {"MouseEnter"}}, {Move, false, {"MouseExit"}}},
         false},
        {"tab: back in before release", ctrlButtonTabMenu::TabStyle,
         {{Move, true, {"MouseEnter"}}, {Press, true, none}, {Move, false, {"MouseExit"}},
          {Move, true, {"MouseEnter"}}, {Release, true, {"Click"}}, {Move, false, {"MouseExit"}}},
         true},
        {"menu: released outside", ctrlButtonTabMenu::MenuStyle,
         {{Move, true, {"MouseEnter"}}, {Press, true, none}, {Move, false, {"MouseExit"}},
          {Release, false, none}, {Move, true, {"MouseEnter"}}},
         false},
        // The window that took the press holds the mouse: the entry is seen at the release.
        {"pressed outside, released inside", ctrlButtonTabMenu::TabStyle,
         {{Press, false, none}, {Move, true, none}, {Release, true, {"MouseEnter"}}},
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one header, so the pointer is taken out and the style and selection are
        // reset before the log starts. An exit left over from the previous row would otherwise be
        // counted in this one.
        move(outside());
        control->setHeaderStyle(row.style);
        control->setSelected(false);
        EventLog log(control);
        int n = 0;
        for (const Step &step : row.steps) {
            const QPoint at = step.inside ? inHost(OnContainer) : outside();
            switch (step.kind) {
            case Move: move(at); break;
            case Press: press(at); break;
            case Release: release(at); break;
            }
            // Taking the events also empties the log, which keeps the steps apart.
            EXPECT_EQ(log.take(), step.expected) << "step " << n;
            ++n;
        }
        EXPECT_EQ(control->isSelected(), row.selectedAfter);
        // The first row ends with the pointer inside, where the button style holds the mouse. Only
        // after moving out can the check ask that no style keeps the grab.
        move(outside());
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    }
}

// In button style a hover changes the fill colour, swaps Shape1 and Shape2 in the layer order and
// grabs the mouse for the container. Leaving must undo all three.
TEST_F(ButtonTabMouse, ButtonStyleHoverTakesTheEnterColourAndTheMouse)
{
    control->setHeaderStyle(ctrlButtonTabMenu::ButtonStyle);
    control->setSelected(false);
    QWidget *container = layer("TDBContainer3D1");

    move(inHost(OnContainer));
    EXPECT_EQ(control->fillColor(), control->enterBackColor());
    EXPECT_EQ(control->layerOrder(), QStringList({"Image1", "Label1", "Shape1", "Shape2"}));
    EXPECT_EQ(QWidget::mouseGrabber(), container);

    // The margin counts as leaving.
    control->setIsHaveFocus(true);
    control->setCaption(control->caption()); // relayout: the margin appears
    move(inHost(OnContainer));
    EventLog log(control);
    // The point (0, 10) is still on the control but left of the container, which starts at x = 1:
    // the margin of 10 twips at 15 twips a pixel is 0.67 and rounds to 1.
    move(inHost(QPoint(0, 10)));
    EXPECT_EQ(log.take(), QStringList{"MouseExit"});
    EXPECT_EQ(control->fillColor(), control->backColor());
    EXPECT_EQ(control->layerOrder(), QStringList({"Image1", "Label1", "Shape2", "Shape1"}));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    // A selected button shows the enter colour while hovered and its selection colour after.
    control->setSelected(true);
    move(inHost(OnContainer));
    // While hovered, the enter colour wins over the selection colour.
    EXPECT_EQ(control->fillColor(), control->enterBackColor());
    move(outside());
    EXPECT_EQ(control->fillColor(), control->selectBackColor());
}

// No style is set here, so the header keeps the one it was created with. The exit must be noticed
// without a mouse grab.
TEST_F(ButtonTabMouse, TabStyleHoverChangesNothingButTheEvents)
{
    control->setSelected(false);
    EventLog log(control);
    move(inHost(OnContainer));
    EXPECT_EQ(control->fillColor(), control->backColor());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    move(outside());
    EXPECT_EQ(log.take(), QStringList({"MouseEnter", "MouseExit"}));
}

// The grab is taken under one style and the pointer leaves under another. Releasing it therefore
// cannot depend on the current style, or the mouse would stay held by the header.
TEST_F(ButtonTabMouse, StyleChangedDuringAHoverStillFreesTheMouse)
{
    control->setHeaderStyle(ctrlButtonTabMenu::ButtonStyle);
    move(inHost(OnContainer));
    ASSERT_NE(QWidget::mouseGrabber(), nullptr);
    control->setHeaderStyle(ctrlButtonTabMenu::TabStyle);
    move(outside());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_FALSE(control->isHovered());
}

// Over the caption MouseEnter repeats with each move and no MouseExit comes between, so a handler
// must not count entries against exits. Going back to the container adds no event, as the header
// is still hovered.
TEST_F(ButtonTabMouse, EveryMoveOverTheCaptionIsAnEntry)
{
    control->setHeaderStyle(ctrlButtonTabMenu::ButtonStyle);
    QWidget *label = layer("Label1");
    const QPoint onCaption = label->mapTo(host.get(), label->rect().center());
    EventLog log(control);
    move(inHost(OnContainer));
    EXPECT_EQ(log.take(), QStringList{"MouseEnter"});
    move(onCaption);
    move(onCaption + QPoint(1, 0));
    EXPECT_EQ(log.take(), QStringList({"MouseEnter", "MouseEnter"}));
    move(inHost(OnContainer));
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(ButtonTabMouse, DoubleClicks)
{
    QWidget *label = layer("Label1");
    control->setIsHaveFocus(true);
    control->setCaption(QStringLiteral("列表")); // relayout with the margin
    struct Case { const char *where; QPoint at; QStringList expected; };
    // The points are computed after the new layout, because the caption's place depends on it. A
    // double click sends two presses and two releases, hence two events a row; which two depends
    // on the part that was hit.
    const Case cases[] = {
        {"container", inHost(OnContainer), {"Click", "DblClick"}},
        {"caption", label->mapTo(host.get(), label->rect().center()), {"Click", "Click"}},
        {"picture element", inHost(QPoint(10, 8)), {"Click", "Click"}},
        {"margin", inHost(QPoint(0, 10)), {"DblClick", "DblClick"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        control->setSelected(false);
        // Moving there first keeps the MouseEnter out of the log.
        move(c.at);
        EventLog log(control);
        doubleClick(c.at);
        EXPECT_EQ(log.take(), c.expected);
        EXPECT_TRUE(control->isSelected());
    }

    // A single click on the uncovered margin raises DblClick, not Click.
    control->setSelected(false);
    EventLog log(control);
    // The last pixel of the 111 x 21 control. The container covers x 1 to 109 and y 1 to 19, so
    // this point lies in the margin.
    click(inHost(QPoint(110, 20)));
    EXPECT_EQ(log.take(), QStringList{"DblClick"});
    EXPECT_TRUE(control->isSelected());
}

TEST_F(ButtonTabMouse, KeysOnTheFocusButton)
{
    // Selecting the header gives its focus button the focus, which the keys below rely on. Space
    // and Return each raise one Click, and a letter raises none.
    control->setSelected(true);
    ASSERT_TRUE(focusButton()->hasFocus());
    EventLog log(control);
    QTest::keyClick(focusButton(), Qt::Key_Space);
    QTest::keyClick(focusButton(), Qt::Key_Return);
    QTest::keyClick(focusButton(), Qt::Key_A);
    EXPECT_EQ(log.take(), QStringList({"Click", "Click"}));
}

using ButtonTabFocus = HostedHeader;

TEST_F(ButtonTabFocus, RectangleRunsInTheMarginWhileTheFocusButtonHasTheFocus)
{
    control->setSelected(false);
    control->setIsHaveFocus(true);
    control->setCaption(QStringLiteral("列表")); // relayout with the margin
    // The left edge is 10 / 15, rounded to 1, and the right edge 1655 / 15 = 110.3, rounded to
    // 110, which leaves a width of 109. The height comes out as 20 - 1 = 19 in the same way.
    EXPECT_EQ(layer("TDBContainer3D1")->geometry(), QRect(1, 1, 109, 19));

    auto pixel = [this](int x, int y) { return control->grab().toImage().pixelColor(x, y); };
    const QColor face = Menlatch::toQColor(Menlatch::ButtonFace, control->palette());
    // Each channel is inverted, so 240 would become 15. Inverting a second time gives the face
    // colour back, so a rectangle drawn twice would show up as missing dots.
    const QColor dot(face.red() ^ 0xFF, face.green() ^ 0xFF, face.blue() ^ 0xFF);
    const QColor selected = Menlatch::toQColor(control->selectBackColor(), control->palette());
    auto expectRectangle = [&](bool shown) {
        EXPECT_EQ(control->isFocusRectangleShown(), shown);
        const QImage image = control->grab().toImage();
        // Dotted along all four edges of the control, one pixel wide.
        for (const QPoint p : {QPoint(0, 0), QPoint(2, 0), QPoint(0, 2), QPoint(110, 0),
                               QPoint(0, 20), QPoint(110, 20)})
            EXPECT_EQ(image.pixelColor(p), shown ? dot : face) << p.x() << "," << p.y();
        // Dots fall where x + y is even: (110, 20) sums to 130 and is dotted, (109, 20) sums to
        // 129 and keeps the face colour, with or without the rectangle.
        for (const QPoint p : {QPoint(1, 0), QPoint(0, 1), QPoint(109, 20)})
            EXPECT_EQ(image.pixelColor(p), face) << p.x() << "," << p.y();
    };

    expectRectangle(false);
    control->setSelected(true);
    EXPECT_TRUE(focusButton()->hasFocus());
    expectRectangle(true);
    EXPECT_EQ(pixel(1, 1), selected); // the container starts inside the margin
    control->setSelected(true);       // again: still exactly one rectangle
    expectRectangle(true);
    // The header stays selected here, so the rectangle follows the focus and not the selection.
    other->setFocus();
    expectRectangle(false);
    // Focus given to the control itself has to end up on the focus button, or the rectangle would
    // not return.
    control->setFocus();
    expectRectangle(true);

    // Without the margin the container covers the edge and no rectangle is drawn.
    control->setIsHaveFocus(false);
    control->setCaption(QStringLiteral("列表"));
    // The focus has not moved, so it is the missing margin alone that hides the rectangle.
    EXPECT_TRUE(focusButton()->hasFocus());
    EXPECT_FALSE(control->isFocusRectangleShown());
    EXPECT_EQ(pixel(0, 0), selected);
}
