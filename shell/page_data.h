#pragma once

// The data exchange of the pages and dialogs, declared as data: each field names its member, its
// control (by objectName), its kind, its range or length limit and its initial value, once. The
// exchange runs the fields in the order they were declared:
//
//     Fields().UInt(m_nLength, "length", 0).Range(0, 65535);
//     Fields().Text(m_strData, "dataText", "").MaxChars(1024);
//     Fields().Radio(m_nNotation, {"hexNotation", "asciiNotation"}, 0);
//     ...
//     if (!UpdateData(TRUE)) return; // a prompt was shown; the failed control has the focus
//
// One set of prompt texts serves every page and dialog.

#include "link/data_text.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <QPointer>
#include <QString>

#include <deque>
#include <initializer_list>
#include <optional>
#include <vector>

class QWidget;

// The standard prompts.
namespace DataPrompt {
CString IntegerRange(long long min, long long max); // "Please enter an integer between %d and %d."
CString Integer();                                  // "Please enter an integer."
CString PositiveInteger();                          // "Please enter a positive integer."
CString MaxChars(u32 count);                        // "Please enter no more than %d characters."
// A refused data text: the bad token, or the most bytes the field holds.
CString DataText(const DataTextParse& parse, u32 capacity);
} // namespace DataPrompt

// One field of an exchange. Range and MaxChars return the field so that a declaration reads as one line.
class CDataField {
public:
    enum class Kind { UInt, Int, Text, Check, Radio, Combo };

    CDataField& Range(long long min, long long max);
    CDataField& MaxChars(u32 count);

    Kind kind() const { return m_kind; }
    const QString& Control() const { return m_controls.front(); }

private:
    friend class CDataExchange;
    CDataField(Kind kind, void* member, std::vector<QString> controls)
        : m_kind(kind), m_pMember(member), m_controls(std::move(controls)) {}

    Kind m_kind;
    void* m_pMember;
    std::vector<QString> m_controls; // the radio group's buttons in value order; one control otherwise
    std::optional<long long> m_min;
    std::optional<long long> m_max;
    std::optional<u32> m_maxChars;
};

class CDataExchange {
public:
    // The controls are looked up by objectName under root, which must outlive the exchange.
    explicit CDataExchange(QWidget& root) : m_root(&root) {}

    // Each sets the member to its initial value. The controls: a QLineEdit for numbers; a QLineEdit,
    // QPlainTextEdit or QLabel for texts; a QCheckBox; QAbstractButtons for the radios; a QComboBox
    // (its current index, -1 for none).
    CDataField& UInt(u32& member, const char* control, u32 initial);
    CDataField& Int(int& member, const char* control, int initial);
    CDataField& Text(CString& member, const char* control, const CString& initial);
    CDataField& Check(BOOL& member, const char* control, BOOL initial);
    CDataField& Radio(int& member, std::initializer_list<const char*> buttons, int initial);
    CDataField& Combo(int& member, const char* control, int initial);

    // FALSE: every field to its control. TRUE: every control to its field with its check, in order;
    // at the first refused field the standard prompt is shown (Shell().MessageBox), that control
    // takes the focus with its text selected, the fields after it keep their values, and the
    // result is false. While that prompt shows, a nested UpdateData(TRUE) (a focus change the box
    // causes) returns false at once, so prompts never stack.
    bool UpdateData(BOOL bSaveAndValidate);
    // objectName of the control refused by the last UpdateData(TRUE); empty after a success.
    const QString& FailedControl() const { return m_failed; }

    const std::deque<CDataField>& Fields() const { return m_fields; }

private:
    CDataField& Add(CDataField::Kind kind, void* member, std::vector<QString> controls);
    QWidget* Find(const QString& name) const;
    void Show(const CDataField& field);
    // The prompt of a refused field, or nothing when the control's value is taken.
    std::optional<CString> Take(CDataField& field);
    void Fail(const CDataField& field, const CString& prompt);

    QPointer<QWidget> m_root;
    std::deque<CDataField> m_fields; // a deque: the references handed out stay valid
    QString m_failed;
    bool m_bPrompting = false;
};
