#pragma once
#include "Menlatch.h"
#include "MenlatchLayout.h"

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPushButton;

namespace Menlatch {

class PropertyBag;
class ButtonTabContainer;
class ShapeLayer;
class CaptionLayer;
class PictureLayer;

// The button-tab header: a flat rectangle with a centred caption and an optional picture, used as
// tab header, side-panel header and small push button. Lengths of its layout are twips.
//
// Inside it: the focus button cmdFocus (holds the keyboard focus, below the visible area of the
// usual sizes), the container TDBContainer3D1 (mouse surface) and in it the layers Shape1 (fill),
// Shape2 (picture panel), Label1 (caption) and Image1 (picture). The constituents carry these
// object names.
class MENLATCH_EXPORT ctrlButtonTabMenu : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(uint BackColor READ backColor WRITE setBackColor)
    Q_PROPERTY(int BorderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(uint BorderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(int Style READ headerStyle WRITE setHeaderStyle)
    Q_PROPERTY(uint EnterBackColor READ enterBackColor WRITE setEnterBackColor)
    Q_PROPERTY(uint SelectBackColor READ selectBackColor WRITE setSelectBackColor)
    Q_PROPERTY(float FontSize READ fontSize WRITE setFontSize)
    Q_PROPERTY(QFont Font READ captionFont WRITE setCaptionFont)
    Q_PROPERTY(QPixmap Picture READ picture WRITE setPicture)
    Q_PROPERTY(bool Selected READ isSelected WRITE setSelected)
    Q_PROPERTY(bool IsHaveFocus READ isHaveFocus WRITE setIsHaveFocus)

public:
    enum BorderStyleContants { Transparent = 0, Solid = 1 };
    Q_ENUM(BorderStyleContants)
    enum Style { TabStyle = 0, ButtonStyle = 1, MenuStyle = 2 };
    Q_ENUM(Style)

    // The size of a new instance, in twips.
    static constexpr float InitialWidth = 2850;
    static constexpr float InitialHeight = 2025;

    explicit ctrlButtonTabMenu(QWidget *parent = nullptr);
    ~ctrlButtonTabMenu() override;

    // Every put but setSelected sends propertyChanged with the property's name.
    QString caption() const;
    void setCaption(const QString &caption);          // relayout
    OleColor backColor() const;
    void setBackColor(OleColor color);                // fill follows unless selected
    int borderStyle() const;
    // Outline of the fill layer: 0 none, 1 solid (2 to 6 dashed and dotted variants). A value
    // beyond 16 bits is refused: nothing changes and false is returned.
    bool setBorderStyle(int style);                   // relayout
    OleColor borderColor() const;
    void setBorderColor(OleColor color);
    int headerStyle() const;
    void setHeaderStyle(int style);                   // relayout; panel shown unless TabStyle
    OleColor enterBackColor() const;
    void setEnterBackColor(OleColor color);           // used from the next hover
    OleColor selectBackColor() const;
    void setSelectBackColor(OleColor color);          // fill follows when selected
    float fontSize() const;
    // A size that is not positive or beyond 2160 points is refused with false.
    bool setFontSize(float points);                   // no relayout
    QFont captionFont() const;
    void setCaptionFont(const QFont &font);           // no relayout
    QPixmap picture() const;
    void setPicture(const QPixmap &picture);          // relayout
    bool isSelected() const;
    void setSelected(bool selected);                  // selection drawing, no change notice
    bool isHaveFocus() const;
    void setIsHaveFocus(bool value);                  // the margin changes at the next relayout

    // Restores from a host's stored data, entry by entry through the puts. On a value that cannot
    // be taken the restore stops there (earlier entries stay applied), returns false and gives the
    // reason in error.
    bool readProperties(const PropertyBag &bag, QString *error = nullptr);
    // Saves every property; Picture only when there is one.
    void writeProperties(PropertyBag &bag) const;

    // What the control shows now, for hosts and checks.
    LayerPlaces layerPlaces() const { return m_places; }
    QStringList layerOrder() const;       // names of the layers, front to back
    OleColor fillColor() const;           // the fill layer's current colour
    bool isHovered() const { return m_pointerInside; }
    bool isFocusRectangleShown() const;

signals:
    void Click();
    void MouseExit();
    void MouseEnter();
    void DblClick();
    void propertyChanged(const QString &name);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ButtonTabContainer;
    enum class Target { None, Container, Caption, Picture };

    void notify(const char *name);
    void relayout();
    void refill();
    void raiseInOrder(QWidget *a, QWidget *b, QWidget *c);
    void selectionDrawing();
    void select();

    Target targetAt(const QPoint &containerPos) const;
    bool isOverContainer(const QPoint &globalPos) const;
    void pointerAt(bool overContainer);
    void hoverEnter();
    void hoverLeave();
    void releaseCapture();

    // Mouse reports of the container, in its coordinates.
    void containerEntered();
    void containerLeft();
    void containerMoved(QMouseEvent *event);
    void containerPressed(QMouseEvent *event);
    void containerReleased(QMouseEvent *event);
    void containerDoubleClicked(QMouseEvent *event);

    QPushButton *m_focusButton = nullptr;
    ButtonTabContainer *m_container = nullptr;
    ShapeLayer *m_fill = nullptr;      // Shape1
    ShapeLayer *m_panel = nullptr;     // Shape2
    CaptionLayer *m_caption = nullptr; // Label1
    PictureLayer *m_image = nullptr;   // Image1

    qint32 m_style = TabStyle;
    OleColor m_enterBackColor = 0;
    OleColor m_selectBackColor = 0;
    bool m_selected = false;
    bool m_isHaveFocus = false;

    LayerPlaces m_places;
    bool m_pointerInside = false;  // the pointer is over the container (hover began)
    bool m_captured = false;       // the container holds the mouse during a button hover
    Target m_pressTarget = Target::None;
    bool m_surfacePressed = false;
};

} // namespace Menlatch
