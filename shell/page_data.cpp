/*
 * Moves values between the fields of a page and its controls, and refuses input that does not fit.
 * The typed declarers store the initial value, then record the member's address, its kind and the
 * names of its controls. UpdateData() walks these records: Show() writes a member to its control,
 * Take() checks the control and writes the member. The first refusal ends the walk, and Fail()
 * shows its prompt and returns the user to the control. Since only addresses are kept, the members
 * must stay in place as long as the exchange is used.
 */
#include "shell/page_data.h"
#include "shell/latin1.h"

#include "link/shell_services.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <QtGlobal>

#include <limits>

namespace DataPrompt {

CString IntegerRange(long long min, long long max) {
    return FormatText("Please enter an integer between %lld and %lld.", min, max);
}

CString Integer() {
    return "Please enter an integer.";
}

CString PositiveInteger() {
    return "Please enter a positive integer.";
}

CString MaxChars(u32 count) {
    return FormatText("Please enter no more than %u characters.", count);
}

CString DataText(const DataTextParse& parse, u32 capacity) {
    switch (parse.error) {
    case DataTextError::None: break;
    case DataTextError::NotHex:
    case DataTextError::TokenTooLong:
        return FormatText(
            "\"%s\" is not a hexadecimal byte. Please enter each byte as one or two hexadecimal "
            "digits, separated by blanks or commas.",
            parse.token.GetString());
    case DataTextError::TooManyBytes: return FormatText("Please enter no more than %u bytes.", capacity);
    }
    return {};
}

} // namespace DataPrompt

namespace {

// A plain decimal number: an optional sign where negative values are allowed, then digits only.
std::optional<long long> ParseNumber(const QString& input, bool allowNegative) {
    const QString text = input.trimmed();
    int i = 0;
    bool negative = false;
    if (allowNegative && i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Blank input or a sign alone has no digit and is refused, not read as 0.
    if (i >= text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (ch.unicode() - '0');
        // The test after each digit keeps value at 4294967295 or less, so the next step reaches at
        // most 42949672959 and cannot overflow a long long. "4294967296" is refused at its last
        // digit.
        if (value > 0xFFFFFFFFLL) return std::nullopt; // no field is wider than 32 bits
    }
    return negative ? -value : value;
}

QString TextOf(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) return edit->toPlainText();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    return {};
}

// An edit that already holds the text is not written again, because setText() and setPlainText()
// would move the cursor and drop the selection.
void SetTextOf(QWidget* control, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (edit->text() != text) edit->setText(text);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
        if (edit->toPlainText() != text) edit->setPlainText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    }
}

} // namespace

// Both limits are inclusive and replace the limits of the member's type, so they must lie within
// that type. Only the number kinds look at them.
CDataField& CDataField::Range(long long min, long long max) {
    m_min = min;
    m_max = max;
    return *this;
}

CDataField& CDataField::MaxChars(u32 count) {
    m_maxChars = count;
    return *this;
}

// The member's type is lost here; kind alone tells Show() and Take() which cast to use, so the two
// must match.
CDataField& CDataExchange::Add(CDataField::Kind kind, void* member, std::vector<QString> controls) {
    m_fields.push_back(CDataField(kind, member, std::move(controls)));
    return m_fields.back();
}

CDataField& CDataExchange::UInt(u32& member, const char* control, u32 initial) {
    member = initial;
    return Add(CDataField::Kind::UInt, &member, {QString::fromLatin1(control)});
}

CDataField& CDataExchange::Int(int& member, const char* control, int initial) {
    member = initial;
    return Add(CDataField::Kind::Int, &member, {QString::fromLatin1(control)});
}

CDataField& CDataExchange::Text(CString& member, const char* control, const CString& initial) {
    member = initial;
    return Add(CDataField::Kind::Text, &member, {QString::fromLatin1(control)});
}

CDataField& CDataExchange::Check(BOOL& member, const char* control, BOOL initial) {
    member = initial;
    return Add(CDataField::Kind::Check, &member, {QString::fromLatin1(control)});
}

// The position of a name is the value it stands for: with three buttons, 2 is the third and -1
// means none checked.
CDataField& CDataExchange::Radio(int& member, std::initializer_list<const char*> buttons, int initial) {
    member = initial;
    std::vector<QString> names;
    for (const char* button : buttons)
        names.push_back(QString::fromLatin1(button));
    return Add(CDataField::Kind::Radio, &member, std::move(names));
}

CDataField& CDataExchange::Combo(int& member, const char* control, int initial) {
    member = initial;
    return Add(CDataField::Kind::Combo, &member, {QString::fromLatin1(control)});
}

// The search covers all descendants of m_root. A missing control is only logged, and Show() and
// Take() skip it.
QWidget* CDataExchange::Find(const QString& name) const {
    QWidget* control = m_root ? m_root->findChild<QWidget*>(name) : nullptr;
    if (!control) qWarning("data exchange: no control named %s", qPrintable(name));
    return control;
}

bool CDataExchange::UpdateData(BOOL bSaveAndValidate) {
    // A handler that validates while the prompt is up gets a plain false, so a second prompt
    // cannot open on top of the first. Writing fields to the controls stays possible.
    if (bSaveAndValidate && m_bPrompting) return false;
    m_failed.clear();
    for (CDataField& field : m_fields) {
        if (!bSaveAndValidate) {
            Show(field);
            continue;
        }
        // Fields before the refused one are already stored and later ones are not read: if the
        // second of three is refused, only the first is updated.
        if (std::optional<CString> prompt = Take(field)) {
            Fail(field, *prompt);
            return false;
        }
    }
    return true;
}

void CDataExchange::Show(const CDataField& field) {
    QWidget* control = Find(field.Control());
    if (!control) return;
    switch (field.m_kind) {
    case CDataField::Kind::UInt:
        SetTextOf(control, QString::number(*static_cast<const u32*>(field.m_pMember)));
        break;
    case CDataField::Kind::Int:
        SetTextOf(control, QString::number(*static_cast<const int*>(field.m_pMember)));
        break;
    case CDataField::Kind::Text:
        // The limit goes in before the text, since a line edit cuts text set later to its maximum
        // length. setMaxLength() takes an int, hence the cap on the u32.
        if (auto* edit = qobject_cast<QLineEdit*>(control); edit && field.m_maxChars)
            edit->setMaxLength(int(std::min<u32>(*field.m_maxChars, u32(std::numeric_limits<int>::max()))));
        SetTextOf(control, Latin1(*static_cast<const CString*>(field.m_pMember)));
        break;
    case CDataField::Kind::Check:
        // Only TRUE itself checks the box; another nonzero value shows it unchecked.
        if (auto* box = qobject_cast<QCheckBox*>(control))
            box->setChecked(*static_cast<const BOOL*>(field.m_pMember) == TRUE);
        break;
    case CDataField::Kind::Radio: {
        const int value = *static_cast<const int*>(field.m_pMember);
        for (std::size_t i = 0; i < field.m_controls.size(); ++i) {
            auto* button = qobject_cast<QAbstractButton*>(i == 0 ? control : Find(field.m_controls[i]));
            if (!button) continue;
            // An exclusive button cannot be unchecked directly; a value of none unchecks them all.
            QButtonGroup* group = button->group();
            // The group and the button each enforce exclusivity on their own, so both settings are
            // saved, lifted and given back separately.
            const bool groupExclusive = group && group->exclusive();
            const bool exclusive = button->autoExclusive();
            if (group) group->setExclusive(false);
            button->setAutoExclusive(false);
            button->setChecked(int(i) == value);
            button->setAutoExclusive(exclusive);
            if (group) group->setExclusive(groupExclusive);
        }
        break;
    }
    case CDataField::Kind::Combo:
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            const int value = *static_cast<const int*>(field.m_pMember);
            // An index outside the list shows no selection: with three items, 3 becomes -1, and a
            // later Take() stores -1.
            combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
        }
        break;
    }
}

// A returned text is the prompt of a refusal; nullopt lets the walk go on. A control that is not
// found counts as success and leaves the member alone.
std::optional<CString> CDataExchange::Take(CDataField& field) {
    QWidget* control = Find(field.Control());
    if (!control) return std::nullopt;
    switch (field.m_kind) {
    case CDataField::Kind::UInt:
    case CDataField::Kind::Int: {
        const bool isSigned = field.m_kind == CDataField::Kind::Int;
        const std::optional<long long> value = ParseNumber(TextOf(control), isSigned);
        // Without Range() the type sets the limits. An Int field holding "3000000000" passes
        // ParseNumber() but exceeds 2147483647 and is refused below.
        const long long lowest = isSigned ? std::numeric_limits<int>::min() : 0;
        const long long highest = isSigned ? std::numeric_limits<int>::max() : 0xFFFFFFFFLL;
        const long long min = field.m_min.value_or(lowest);
        const long long max = field.m_max.value_or(highest);
        if (!value || *value < min || *value > max) {
            // After Range(1, 16), both "17" and "abc" ask for an integer between 1 and 16.
            if (field.m_min || field.m_max) return DataPrompt::IntegerRange(min, max);
            return isSigned ? DataPrompt::Integer() : DataPrompt::PositiveInteger();
        }
        if (isSigned)
            *static_cast<int*>(field.m_pMember) = int(*value);
        else
            *static_cast<u32*>(field.m_pMember) = u32(*value);
        return std::nullopt;
    }
    case CDataField::Kind::Text: {
        const QString text = TextOf(control);
        // Text exactly at the limit is accepted. A QPlainTextEdit has no maximum length of its
        // own, so its text is held to the limit here.
        if (field.m_maxChars && u32(text.size()) > *field.m_maxChars)
            return DataPrompt::MaxChars(*field.m_maxChars);
        *static_cast<CString*>(field.m_pMember) = FromLatin1(text);
        return std::nullopt;
    }
    case CDataField::Kind::Check:
        if (auto* box = qobject_cast<QCheckBox*>(control))
            *static_cast<BOOL*>(field.m_pMember) = box->isChecked() ? TRUE : FALSE;
        return std::nullopt;
    case CDataField::Kind::Radio: {
        int checked = -1;
        // The first checked button ends the search; with none checked, -1 is stored.
        for (std::size_t i = 0; i < field.m_controls.size() && checked < 0; ++i) {
            auto* button = qobject_cast<QAbstractButton*>(i == 0 ? control : Find(field.m_controls[i]));
            if (button && button->isChecked()) checked = int(i);
        }
        *static_cast<int*>(field.m_pMember) = checked;
        return std::nullopt;
    }
    case CDataField::Kind::Combo:
        if (auto* combo = qobject_cast<QComboBox*>(control))
            *static_cast<int*>(field.m_pMember) = combo->currentIndex();
        return std::nullopt;
    }
    return std::nullopt;
}

void CDataExchange::Fail(const CDataField& field, const CString& prompt) {
    m_failed = field.Control();
    m_bPrompting = true;
    Shell().MessageBox(prompt);
    m_bPrompting = false;
    // Looked up again after the box closes, so no control pointer is held while other handlers may
    // run.
    QWidget* control = Find(field.Control());
    if (!control) return;
    control->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) edit->selectAll();
}
