#include "shell/title_width.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// Room for the icon, the three buttons and their spacing, in lines of the title font.
constexpr int kTitleBarButtonRoomInLines = 8;

} // namespace

int TitleBarWidth(const QWidget& window) {
    QFont titleFont = window.font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    return title.horizontalAdvance(window.windowTitle()) + kTitleBarButtonRoomInLines * title.height();
}

void FitMessageBoxToTitle(QMessageBox& box) {
    // The box fixes its own size from its layout when shown, so the room goes into the layout.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const QMargins margins = grid->contentsMargins();
    const int width = TitleBarWidth(box) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}
