#pragma once

#include "adotable.h"
#include "datalink.h"
#include "regionalformats.h"

#include <QLineEdit>

namespace orvane {

class ErrorHandler;
class FieldCharacterValidator;
class TDataSource;

// An edit box showing one field of the current row of its data source's table.
//
// Read-only boxes take the focus and let their text be selected and copied, nothing more. Editable
// boxes refuse, with a beep, characters that the field cannot hold; the first change starts the
// table's edit (AutoEdit); the typed text goes into the field when the box loses the focus and
// whenever the table is about to post or move; Esc puts the field's value back.
class TDBEdit : public QLineEdit, private FieldEditor
{
    Q_OBJECT
public:
    explicit TDBEdit(QWidget *parent = nullptr);
    ~TDBEdit() override;

    void setDataSource(TDataSource *source) { m_link.setDataSource(source); }
    TDataSource *dataSource() const { return m_link.dataSource(); }
    // Matched without regard to case. A field the table lacks leaves the box empty and unchangeable.
    void setDataField(const QString &name);
    const QString &dataField() const { return m_dataField; }
    // Whether the user may change the field through this box (the box itself may still refuse while
    // the table is closed or cannot be changed: isReadOnly() says what it does now).
    void setReadOnly(bool readOnly);
    bool readOnly() const { return m_readOnly; }
    // Not owned; without one, errors are only logged.
    void setErrorHandler(ErrorHandler *handler) { m_errorHandler = handler; }
    void setRegionalFormats(const RegionalFormats &formats);

    // True while the box holds typed text that has not yet gone into the field.
    bool isFieldModified() const { return m_modified; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // FieldEditor: what the table asks before it posts or moves. An invalid text throws, after
    // selecting the text and taking the focus back.
    void updateRecord() override;
    bool hasTypedText() const override { return m_modified; }

    TADOTable *table() const { return m_link.table(); }
    void rebind();
    void showField();
    void updateEditing();
    void textTyped();

    DataLink m_link{this};
    QString m_dataField;
    int m_fieldIndex = -1;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_startingEdit = false;
    ErrorHandler *m_errorHandler = nullptr;
    RegionalFormats m_formats = RegionalFormats::system();
    FieldCharacterValidator *m_validator = nullptr;
};

} // namespace orvane
