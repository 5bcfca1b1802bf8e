/*
 * Keeps a page's data edit, notation radios and length edit in step with one byte buffer. Leaving
 * the edit parses it; a radio click only formats the held bytes again. Text, notation and length
 * are references to the page's own fields, so they must outlive this object.
 */
#include "pages/tag_data_text.h"

#include "shell/latin1.h"
#include "shell/page_controls.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

void CTagDataText::Attach(QWidget& page) {
    m_pPage = &page;
    auto* hex = page.findChild<QRadioButton*>("hexNotation");
    auto* ascii = page.findChild<QRadioButton*>("asciiNotation");
    QObject::connect(hex, &QRadioButton::clicked, &page, [this] { SetNotation(kNotationHex); });
    QObject::connect(ascii, &QRadioButton::clicked, &page, [this] { SetNotation(kNotationAscii); });
    OnFocusOut(page.findChild<QPlainTextEdit*>("dataText"), [this] { TakeEdited(); });
}

void CTagDataText::Show() {
    m_text = m_data.Show(m_notation);
    m_pPage->findChild<QPlainTextEdit*>("dataText")->setPlainText(Latin1(m_text));
}

void CTagDataText::SetNotation(int notation) {
    m_notation = notation;
    Show();
}

void CTagDataText::TakeEdited() {
    // Only the text and the length change here: what the user typed elsewhere stays unread.
    m_text = FromLatin1(m_pPage->findChild<QPlainTextEdit*>("dataText")->toPlainText());
    // A refused text stays in the edit as typed, with the length unchanged.
    if (!m_data.Parse(m_text, m_notation)) return;
    if (m_follows == LengthFollows::EveryText || m_data.m_nCount > 0) {
        m_length = m_data.m_nCount;
        m_pPage->findChild<QLineEdit*>("length")->setText(QString::number(m_length));
    }
    // Replaces the typed text with the buffer's own formatting.
    Show();
}
