/*
 * Makes four line edits behave as one IPv4 address field. A key press reaches eventFilter first,
 * and HandleKey uses up the keys that move between parts; the others go on to the line edit, where
 * the validator accepts or refuses the new text. An accepted edit comes back through OnPartEdited,
 * which spreads a dotted text over the parts or moves on after a third digit. The validator and
 * FillFrom both rely on AddressPieces, so they agree on what fits.
 */
#include "shell/ip_address_ctrl.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

#include <optional>

namespace {

constexpr int kMaxPartDigits = 3;
constexpr int kMaxOctet = 255;

// An empty piece passes, so a part can be cleared; "007" passes too, while "256" does not.
// Comparing with '0' and '9' keeps out the other Unicode digits that QChar::isDigit would accept.
bool IsPartText(const QString& piece) {
    if (piece.size() > kMaxPartDigits) return false;
    for (QChar ch : piece)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    return piece.isEmpty() || piece.toInt() <= kMaxOctet;
}

QString WithoutBlanks(const QString& text) {
    QString result;
    for (QChar ch : text)
        if (!ch.isSpace()) result += ch;
    return result;
}

// The dotted pieces of text for at most maxPieces parts, or nothing when one of them is no part.
std::optional<QStringList> AddressPieces(const QString& text, int maxPieces) {
    // Split keeps empty pieces: "10..5" gives three with an empty middle one, and empty text gives
    // one empty piece.
    const QStringList pieces = WithoutBlanks(text).split(QLatin1Char('.'));
    if (pieces.size() > maxPieces) return std::nullopt;
    for (const QString& piece : pieces)
        if (!IsPartText(piece)) return std::nullopt;
    return pieces;
}

// What may stand in one part: its digits, or for a moment the dotted address that a paste or a
// drop put there, which the control then spreads over this part and the ones after it.
class CIpPartValidator : public QValidator {
public:
    CIpPartValidator(int index, QObject* parent) : QValidator(parent), m_index(index) {}

    State validate(QString& input, int& pos) const override {
        const QString kept = WithoutBlanks(input);
        if (kept.size() != input.size()) {
            // The cursor moves back by the number of blanks removed before it: in "1 2" with the
            // cursor at 3 it ends at 2.
            pos = int(WithoutBlanks(input.left(pos)).size());
            input = kept;
        }
        // The later the part, the fewer pieces fit: part index 2 takes "10.5" but refuses "1.2.3".
        return AddressPieces(input, kIpAddressParts - m_index) ? Acceptable : Invalid;
    }

private:
    int m_index;
};

} // namespace

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int index = 0; index < kIpAddressParts; ++index) {
        if (index > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setObjectName(QStringLiteral("ipDot%1").arg(index));
            layout->addWidget(dot);
        }
        auto* part = new QLineEdit(this);
        part->setObjectName(QStringLiteral("ipPart%1").arg(index + 1));
        part->setAlignment(Qt::AlignCenter);
        // No length limit: it would cut a pasted address before the validator sees it.
        part->setValidator(new CIpPartValidator(index, part));
        part->setFixedWidth(part->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
        part->installEventFilter(this);
        // textEdited is not sent for setText, so the texts that FillFrom sets do not come back
        // into OnPartEdited.
        connect(part, &QLineEdit::textEdited, this,
                [this, index](const QString& text) { OnPartEdited(index, text); });
        layout->addWidget(part);
        m_parts[index] = part;
    }
    layout->addStretch();
}

int CIpAddressCtrl::IndexOf(const QObject* part) const {
    for (int index = 0; index < kIpAddressParts; ++index)
        if (m_parts[index] == part) return index;
    return -1;
}

bool CIpAddressCtrl::FillFrom(int index, const QString& text) {
    if (index < 0 || index >= kIpAddressParts) return false;
    const std::optional<QStringList> pieces = AddressPieces(text, kIpAddressParts - index);
    if (!pieces) return false;
    // The pieces were checked as a whole above, so a refused text changes no part. Parts after the
    // last piece keep their text.
    for (int k = 0; k < int(pieces->size()); ++k)
        m_parts[index + k]->setText((*pieces)[k]);
    EnterPart(index + int(pieces->size()) - 1, true);
    return true;
}

void CIpAddressCtrl::EnterPart(int index, bool cursorAtEnd) {
    QLineEdit* part = m_parts[index];
    part->setFocus(Qt::OtherFocusReason);
    if (cursorAtEnd) {
        part->deselect();
        part->setCursorPosition(int(part->text().size()));
    } else {
        // With the old text selected, the next digit typed replaces it.
        part->selectAll();
    }
}

void CIpAddressCtrl::OnPartEdited(int index, const QString& text) {
    if (text.contains(QLatin1Char('.'))) {
        FillFrom(index, text); // pasted or dropped; the validator let only a fitting address in
        return;
    }
    QLineEdit* part = m_parts[index];
    // The cursor must be at the end: a digit inserted in the middle of a part is a correction, and
    // the focus stays.
    if (text.size() == kMaxPartDigits && part->cursorPosition() == kMaxPartDigits &&
        index + 1 < kIpAddressParts) {
        EnterPart(index + 1, false);
        m_nMovedOnTo = index + 1;
    }
}

bool CIpAddressCtrl::HandleKey(int index, const QKeyEvent& key) {
    QLineEdit* part = m_parts[index];
    const bool movedOnHere = index == m_nMovedOnTo;
    if (key.text() == QLatin1String(".")) {
        m_nMovedOnTo = -1;
        // For "192." the third digit has already moved to the next part, so this '.' is only
        // swallowed; a second one moves on. A typed '.' never reaches the line edit, even in the
        // last part.
        if (!movedOnHere && index + 1 < kIpAddressParts) EnterPart(index + 1, false);
        return true;
    }
    if (!key.text().isEmpty()) m_nMovedOnTo = -1;
    if (key.matches(QKeySequence::Paste)) {
        const QString clipboard = QApplication::clipboard()->text();
        return clipboard.contains(QLatin1Char('.')) && FillFrom(index, clipboard);
    }
    // Shift and Ctrl combinations stay with the line edit for selecting and word moves; the
    // keypad's arrow keys carry only the keypad modifier.
    if (key.modifiers() & ~Qt::KeypadModifier) return false;
    // A selection counts as neither edge, so Backspace deletes it instead of leaving the part.
    const bool atStart = part->cursorPosition() == 0 && !part->hasSelectedText();
    const bool atEnd = part->cursorPosition() == int(part->text().size()) && !part->hasSelectedText();
    switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Left:
        if (!atStart || index == 0) return false;
        m_nMovedOnTo = -1;
        EnterPart(index - 1, true);
        return true;
    case Qt::Key_Right:
        if (!atEnd || index + 1 == kIpAddressParts) return false;
        m_nMovedOnTo = -1;
        // EnterPart would select the text or go to its end, but Right has to arrive before the
        // first digit.
        m_parts[index + 1]->setFocus(Qt::OtherFocusReason);
        m_parts[index + 1]->setCursorPosition(0);
        return true;
    default: return false;
    }
}

bool CIpAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
    const int index = IndexOf(watched);
    if (index >= 0 && event->type() == QEvent::KeyPress && HandleKey(index, *static_cast<QKeyEvent*>(event)))
        return true;
    // Once the focus leaves, a '.' typed there later must move on normally. The index check
    // matters because -1 stands both for a foreign object and for no marked part.
    if (index >= 0 && index == m_nMovedOnTo && event->type() == QEvent::FocusOut) m_nMovedOnTo = -1;
    return QWidget::eventFilter(watched, event);
}
