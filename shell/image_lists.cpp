/*
 * Paints the program's small icons with QPainter and hands them out by number. The first getter
 * called once a QGuiApplication exists builds the four lists together, and later calls return
 * copies from them. The Build functions turn tables of draw functions into icons through MakeIcon,
 * and an entry's place in its table is the number that callers pass in. Reordering a table
 * therefore changes which picture a constant of the header stands for. The lists are freed when
 * the application object ends.
 */
#include "shell/image_lists.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace {

using DrawFunction = void (*)(QPainter&);

// Drawn once at 1x and 2x so that high-density screens get sharp images too.
QIcon MakeIcon(QSize size, DrawFunction draw) {
    QIcon icon;
    // The pixmap has size * ratio real pixels, but its device pixel ratio keeps the painter in
    // logical units. A tree image at 2x is 58 x 24 pixels and is still drawn in 29 x 12
    // coordinates, so one draw function serves both sizes.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap's pixels are undefined until they are filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        // Painting has to end before the icon takes the pixmap, so that it shares finished pixels.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The glyphs below are laid out in a 12 x 12 box at the painter's origin.

void DrawQuestionMark(QPainter& painter, const QColor& colour, qreal width) {
    QPainterPath hook;
    hook.moveTo(3.2, 4.0);
    // The circle has its centre at (6, 4) and radius 2.8, so 180 degrees is the start point (3.2,
    // 4.0). A negative sweep runs clockwise: over the top, down the right side and to the bottom
    // at (6, 6.8), where the stem begins.
    hook.arcTo(QRectF(3.2, 1.2, 5.6, 5.6), 180, -270);
    hook.lineTo(6.0, 8.2);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(hook);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(6.0, 10.4), width * 0.6, width * 0.6);
}

// Top, bottom and dotY let the same sign fill the box or shrink to fit inside the error disc. The
// round caps add half the pen width, 1.1, beyond both ends of the stroke.
void DrawExclamationMark(QPainter& painter, const QColor& colour, qreal top, qreal bottom, qreal dotY) {
    painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(6.0, top), QPointF(6.0, bottom));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(6.0, dotY), 1.2, 1.2);
}

// Arrow across the box; pointing right for what is sent, left for what is received.
void DrawArrow(QPainter& painter, const QColor& colour, bool pointsRight) {
    QPolygonF arrow{{1.0, 4.5}, {6.0, 4.5}, {6.0, 1.5}, {11.0, 6.0}, {6.0, 10.5}, {6.0, 7.5}, {1.0, 7.5}};
    if (!pointsRight) {
        // Mirrors about the middle of the box: the tip at x = 11 goes to 1 and the tail at 1 goes
        // to 11. The shape is symmetric about y = 6, so y stays as it is.
        for (QPointF& point : arrow)
            point.setX(12.0 - point.x());
    }
    painter.setPen(QPen(colour.darker(140), 0.8));
    painter.setBrush(colour);
    painter.drawPolygon(arrow);
}

void DrawSquare(QPainter& painter, const QColor& colour) {
    painter.setPen(QPen(colour.darker(160), 1.0));
    painter.setBrush(colour);
    // The 1 wide pen reaches 0.5 to either side of the outline, so the square covers 1 to 11 and
    // its edges fall on whole pixels.
    painter.drawRect(QRectF(1.5, 1.5, 9.0, 9.0));
}

// Tree images, 29 x 12; the single signs stand in the middle.
constexpr qreal kTreeGlyphX = (29 - 12) / 2.0;

void DrawLabel(QPainter& painter, const QColor& fill, const char* text) {
    painter.setPen(QPen(fill.darker(150), 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 28.0, 11.0), 2.5, 2.5);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the text inside the 12 high label whatever the screen's font
    // resolution is.
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0.0, 0.0, 29.0, 12.0), Qt::AlignCenter, QString::fromLatin1(text));
}

const QColor kConnectedGreen(0, 150, 0);
const QColor kNotConnectedRed(200, 0, 0);

std::array<QIcon, kTreeImageCount> BuildTreeImages() {
    // The order must match the kTreeImage constants, 0 to 8. A missing entry would still compile
    // and leave a null function at the end, which MakeIcon would call.
    const DrawFunction draws[kTreeImageCount] = {
        [](QPainter& p) { // green square on a line
            p.setPen(QPen(QColor(0, 100, 0), 1.0));
            // Drawn before the translation so that it spans the full width of 29; the square then
            // covers its middle. The shift needs no undoing, since the painter serves this one
            // pixmap only.
            p.drawLine(QPointF(0.0, 6.0), QPointF(29.0, 6.0));
            p.translate(kTreeGlyphX, 0.0);
            DrawSquare(p, QColor(0, 200, 0));
        },
        [](QPainter& p) { // yellow question mark, outlined so it shows on light backgrounds
            p.translate(kTreeGlyphX, 0.0);
            // The wide dark pass comes first and the narrow yellow one on top, which leaves a rim
            // of (3.2 - 1.8) / 2 = 0.7 along the hook.
            DrawQuestionMark(p, QColor(120, 90, 0), 3.2);
            DrawQuestionMark(p, QColor(255, 215, 0), 1.8);
        },
        [](QPainter& p) { // red cross
            p.translate(kTreeGlyphX, 0.0);
            p.setPen(QPen(QColor(210, 0, 0), 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(2.0, 2.0), QPointF(10.0, 10.0));
            p.drawLine(QPointF(10.0, 2.0), QPointF(2.0, 10.0));
        },
        [](QPainter& p) { DrawLabel(p, kConnectedGreen, "IND"); },
        [](QPainter& p) { DrawLabel(p, kNotConnectedRed, "IND"); },
        [](QPainter& p) { DrawLabel(p, kConnectedGreen, "TCP"); },
        [](QPainter& p) { DrawLabel(p, kNotConnectedRed, "TCP"); },
        [](QPainter& p) { DrawLabel(p, kConnectedGreen, "Com"); },
        [](QPainter& p) { DrawLabel(p, kNotConnectedRed, "Com"); },
    };
    std::array<QIcon, kTreeImageCount> icons;
    for (int i = 0; i < kTreeImageCount; ++i)
        icons[i] = MakeIcon(kTreeImageSize, draws[i]);
    return icons;
}

std::array<QIcon, kTagImageCount> BuildTagListImages() {
    const DrawFunction draws[kTagImageCount] = {
        [](QPainter& p) { DrawSquare(p, QColor(0, 200, 0)); },
        [](QPainter& p) { DrawSquare(p, QColor(220, 0, 0)); },
        [](QPainter& p) { DrawSquare(p, QColor(255, 0, 255)); },
        [](QPainter& p) { DrawSquare(p, QColor(160, 160, 160)); },
    };
    std::array<QIcon, kTagImageCount> icons;
    for (int i = 0; i < kTagImageCount; ++i)
        icons[i] = MakeIcon(kListImageSize, draws[i]);
    return icons;
}

std::array<QIcon, kLogImageCount> BuildLogImages() {
    // Indexed by the log entry kind, so a new kind needs its picture at the same position here.
    const DrawFunction draws[kLogImageCount] = {
        [](QPainter& p) { DrawSquare(p, QColor(150, 150, 150)); },   // misc information
        [](QPainter& p) { DrawArrow(p, QColor(0, 70, 200), true); }, // command, outgoing
        [](QPainter& p) { DrawArrow(p, QColor(0, 150, 0), false); }, // response, incoming
        [](QPainter& p) {                                            // notification: incoming, on cyan
            p.fillRect(QRectF(0.0, 0.0, 12.0, 12.0), QColor(0, 230, 230));
            DrawArrow(p, QColor(0, 0, 140), false);
        },
        [](QPainter& p) { // error: white mark on a red disc
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(210, 0, 0));
            p.drawEllipse(QRectF(0.5, 0.5, 11.0, 11.0));
            DrawExclamationMark(p, Qt::white, 2.8, 6.8, 9.2);
        },
        [](QPainter& p) { DrawExclamationMark(p, QColor(210, 0, 0), 1.5, 7.5, 10.3); }, // detail
        [](QPainter& p) { DrawQuestionMark(p, QColor(0, 70, 170), 1.8); },              // timeout
    };
    std::array<QIcon, kLogImageCount> icons;
    for (int i = 0; i < kLogImageCount; ++i)
        icons[i] = MakeIcon(kListImageSize, draws[i]);
    return icons;
}

// A lamp lit green, or dark grey, with a rim so that either reads on every theme.
void DrawLed(QPainter& painter, const QColor& fill) {
    painter.setPen(QPen(QColor(60, 60, 60), 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0.5, 0.5, kLedImageSize.width() - 1.0, kLedImageSize.height() - 1.0), 2.0,
                            2.0);
}

// Off comes first and on second, as LedImage indexes them.
std::array<QIcon, 2> BuildLedImages() {
    return {MakeIcon(kLedImageSize, [](QPainter& p) { DrawLed(p, QColor(150, 150, 150)); }),
            MakeIcon(kLedImageSize, [](QPainter& p) { DrawLed(p, QColor(0, 220, 0)); })};
}

// The member initialisers do the painting, so creating this object needs a running
// QGuiApplication.
struct ImageLists {
    std::array<QIcon, kTreeImageCount> tree = BuildTreeImages();
    std::array<QIcon, 2> led = BuildLedImages();
    std::array<QIcon, kTagImageCount> tagList = BuildTagListImages();
    std::array<QIcon, kLogImageCount> log = BuildLogImages();
};

ImageLists* g_imageLists = nullptr;

void ReleaseImageLists() {
    delete g_imageLists;
    // Back to null so that Lists never returns the freed object and would build again for a new
    // application.
    g_imageLists = nullptr;
}

// Built on first use and released with the application, since pixmaps need a QGuiApplication.
const ImageLists* Lists() {
    if (!g_imageLists) {
        // A plain QCoreApplication does not count either. The null result is not remembered, so a
        // call made too early does no harm to later ones.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
        g_imageLists = new ImageLists;
        // Registered once for each build; Qt runs the routine while the application object is
        // being destroyed.
        qAddPostRoutine(ReleaseImageLists);
    }
    return g_imageLists;
}

// The limit comes from the array's own size: for the nine tree images, 8 is the last index that
// gives a picture, while 9 and -1 give an empty icon.
template <std::size_t N> QIcon Pick(const std::array<QIcon, N>& list, int index) {
    if (index < 0 || index >= static_cast<int>(N)) return QIcon();
    return list[index];
}

} // namespace

QIcon TreeImage(int index) {
    const ImageLists* lists = Lists();
    return lists ? Pick(lists->tree, index) : QIcon();
}

QIcon LogEntryImage(int kind) {
    const ImageLists* lists = Lists();
    return lists ? Pick(lists->log, kind) : QIcon();
}

QIcon TagListImage(int index) {
    const ImageLists* lists = Lists();
    return lists ? Pick(lists->tagList, index) : QIcon();
}

QIcon LedImage(bool on) {
    const ImageLists* lists = Lists();
    // Needs no Pick, because a bool can only select one of the two entries.
    return lists ? lists->led[on ? 1 : 0] : QIcon();
}
