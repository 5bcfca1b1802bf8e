#pragma once

#include "pages/tag_data.h"

class QWidget;

// The data text of a tag page, bound to the page's own fields: the bytes shown in the chosen
// notation, and a text the user leaves parsed into the bytes, the length following it.
class CTagDataText {
public:
    // Which texts set the length: every one taken (an empty one gives 0), or only one with bytes.
    enum class LengthFollows { EveryText, TextWithBytes };

    CTagDataText(CTagDataBuffer& data, CString& text, int& notation, u32& length, LengthFollows follows)
        : m_data(data), m_text(text), m_notation(notation), m_length(length), m_follows(follows) {}

    // Connects the page's controls, once they are made: the notation radios show the bytes again,
    // leaving the text takes it. They are the page's "dataText", "length", "hexNotation" and
    // "asciiNotation".
    void Attach(QWidget& page);
    // The bytes in the notation, into the field and the edit.
    void Show();

private:
    void SetNotation(int notation);
    void TakeEdited();

    CTagDataBuffer& m_data;
    CString& m_text;
    int& m_notation;
    u32& m_length;
    LengthFollows m_follows;
    QWidget* m_pPage = nullptr;
};
