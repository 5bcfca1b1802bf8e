#pragma once

#include "link/controller_records.h"

#include <QDialog>

class QComboBox;
class QLabel;

// Whether the dialog could have made this record: every field one that its lists offer (a
// disabled trigger is all zero). Only such a record is sent.
bool IsOfferedTrigger(const TriggerRecord& record);

// The Edit Trigger dialog: seven drop-down lists mapped onto one trigger record. The caller fills
// m_record, runs DoModal and, on QDialog::Accepted, takes m_record back.
class CEditTriggerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEditTriggerDlg(QWidget* parent = nullptr);

    // OnInitDialog from m_record, then the modal loop.
    int DoModal();

    // Builds the lists from m_record; a value that a list does not offer leaves it unselected.
    void OnInitDialog();
    // Takes the lists into m_record and ends with Accepted; a trigger without a mode or an action
    // is refused with a message and the dialog stays open.
    void OnOK();
    void OnSelchangeType();
    void OnSelchangeAction();
    void OnSelchangeInputs();
    void OnSelchangeOutputs();

    TriggerRecord m_record;

private:
    // Rows 1 to 7: type, inputs, input levels, mode, action, outputs, output levels.
    enum Row { kType = 1, kInputs, kInputLevels, kMode, kAction, kOutputs, kOutputLevels, kRowCount };

    void ShowRow(int row, const char* label);
    // Empty label and hidden list; emptied too when clear is set.
    void HideRow(int row, bool clear);
    QComboBox* List(int row) const { return m_pList[row]; }

    QLabel* m_pLabel[kRowCount] = {};
    QComboBox* m_pList[kRowCount] = {};
};
