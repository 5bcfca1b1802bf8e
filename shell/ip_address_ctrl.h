#pragma once

#include <QWidget>

class QKeyEvent;
class QLineEdit;

inline constexpr int kIpAddressParts = 4;

// An IPv4 address entered as four decimal parts, edited as one control: '.' moves to the next part,
// a third digit moves on by itself, Backspace in an empty part and the arrow keys at a part's edge
// cross into the neighbouring part, and an address pasted into a part fills the parts from there.
// Only digits (at most three, up to 255) reach a part; whether every part is filled is for the
// owner to check.
class CIpAddressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CIpAddressCtrl(QWidget* parent = nullptr);

    // index 0..3, left to right.
    QLineEdit* Part(int index) const { return m_parts[index]; }
    // Fills the parts from index on with the dotted pieces of text (blanks ignored); false, with
    // nothing changed, when text is not such pieces or has more of them than parts remain.
    bool FillFrom(int index, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IndexOf(const QObject* part) const;
    void OnPartEdited(int index, const QString& text);
    void EnterPart(int index, bool cursorAtEnd);
    // The part keys that move between parts; true when the key was used up here.
    bool HandleKey(int index, const QKeyEvent& key);

    QLineEdit* m_parts[kIpAddressParts] = {};
    // The part that a third digit moved into, while nothing has been typed there: the '.' that
    // usually follows those digits must not move on once more.
    int m_nMovedOnTo = -1;
};
