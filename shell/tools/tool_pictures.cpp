/*
 * Paints the dialog pictures in code. DrawToolPicture lays a rounded badge on a transparent square
 * pixmap, then its switch adds white ink, through DrawKey and DrawNetwork for two of the pictures.
 * These helpers take a prepared painter and place their shapes as fractions of the side length, so
 * proportions hold at other sizes. ToolPictureLabel wraps a picture of the default size in a label
 * for a dialog.
 */
#include "shell/tools/tool_pictures.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kBadge(0x1F, 0x4E, 0x8C);
const QColor kInk(Qt::white);

void DrawKey(QPainter& painter, int size) {
    const qreal s = size;
    painter.setPen(QPen(kInk, s * 0.07));
    painter.setBrush(Qt::NoBrush);
    // Centre 0.32 plus radius 0.14 puts the ring's right edge at 0.46, where the shaft starts;
    // move both together.
    painter.drawEllipse(QPointF(s * 0.32, s * 0.5), s * 0.14, s * 0.14);
    QPainterPath shaft;
    shaft.moveTo(s * 0.46, s * 0.5);
    shaft.lineTo(s * 0.82, s * 0.5);
    shaft.moveTo(s * 0.72, s * 0.5);
    shaft.lineTo(s * 0.72, s * 0.64);
    shaft.moveTo(s * 0.62, s * 0.5);
    shaft.lineTo(s * 0.62, s * 0.6);
    painter.drawPath(shaft);
}

void DrawNetwork(QPainter& painter, int size) {
    const qreal s = size;
    painter.setPen(QPen(kInk, s * 0.04));
    painter.drawLine(QPointF(s * 0.5, s * 0.34), QPointF(s * 0.5, s * 0.52));
    painter.drawLine(QPointF(s * 0.24, s * 0.52), QPointF(s * 0.76, s * 0.52));
    for (qreal x : {0.24, 0.5, 0.76})
        painter.drawLine(QPointF(s * x, s * 0.52), QPointF(s * x, s * 0.64));
    // Until here the brush still holds the caller's badge colour, which would hide the boxes.
    painter.setBrush(kInk);
    painter.drawRect(QRectF(s * 0.38, s * 0.16, s * 0.24, s * 0.18));
    for (qreal x : {0.24, 0.5, 0.76})
        painter.drawRect(QRectF(s * (x - 0.08), s * 0.64, s * 0.16, s * 0.14));
}

} // namespace

QPixmap DrawToolPicture(ToolPicture picture, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBadge);
    // The one-pixel inset leaves room for the smoothed edge inside the pixmap.
    painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size * 0.18, size * 0.18);
    switch (picture) {
    case ToolPicture::Application: {
        QFont font;
        font.setPixelSize(int(size * 0.62));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(kInk);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Q"));
        break;
    }
    case ToolPicture::Key: DrawKey(painter, size); break;
    case ToolPicture::Network: DrawNetwork(painter, size); break;
    }
    return pixmap;
}

QLabel* ToolPictureLabel(ToolPicture picture, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("picture"));
    label->setPixmap(DrawToolPicture(picture));
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return label;
}
