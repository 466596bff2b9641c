#include "dbedit.h"

#include "errorhandler.h"
#include "fieldtext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>

namespace orvane {

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::textTyped);
    connect(this, &QLineEdit::inputRejected, this, [] { QApplication::beep(); });
    connect(&m_link, &DataLink::tableChanged, this, &TDBEdit::rebind);
    m_link.follow(&TADOTable::rowsReplaced, this, &TDBEdit::rebind); // opened or closed: new fields
    m_link.follow(&TADOTable::currentChanged, this, &TDBEdit::showField);
    m_link.follow(&TADOTable::stateChanged, this, &TDBEdit::updateEditing);
    rebind();
}

TDBEdit::~TDBEdit() = default;

void TDBEdit::setDataField(const QString &name)
{
    m_dataField = name;
    m_link.setFields(name.isEmpty() ? QStringList() : QStringList{name});
    rebind();
}

void TDBEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateEditing();
}

void TDBEdit::setRegionalFormats(const RegionalFormats &formats)
{
    m_formats = formats;
    rebind();
}

void TDBEdit::rebind()
{
    TADOTable *t = table();
    m_fieldIndex = t && !m_dataField.isEmpty() ? t->fieldIndex(m_dataField) : -1;

    // The character filter of the field's kind; none for texts and date-times.
    const bool filtered = m_fieldIndex >= 0 && hasCharacterFilter(t->field(m_fieldIndex).kind);
    const bool same = filtered ? m_validator && m_validator->kind() == t->field(m_fieldIndex).kind &&
                                     m_validator->decimalSeparator() == m_formats.decimalSeparator
                               : !m_validator;
    if (!same) {
        setValidator(nullptr);
        delete m_validator;
        m_validator = filtered
                          ? new FieldCharacterValidator(t->field(m_fieldIndex).kind, m_formats.decimalSeparator, this)
                          : nullptr;
        setValidator(m_validator);
    }

    updateEditing();
    showField();
}

void TDBEdit::updateEditing()
{
    const TADOTable *t = table();
    QLineEdit::setReadOnly(m_readOnly || m_fieldIndex < 0 || !t->canModify());
    const Qt::Alignment shown =
        m_fieldIndex >= 0 ? displayAlignment(t->field(m_fieldIndex).kind) : Qt::AlignLeft | Qt::AlignVCenter;
    setAlignment(hasFocus() ? Qt::AlignLeft | Qt::AlignVCenter : shown);
}

void TDBEdit::showField()
{
    if (m_startingEdit) // the change being typed is what the row will hold
        return;
    m_modified = false;
    const TADOTable *t = table();
    const Value value = m_fieldIndex >= 0 && t->active() ? t->fieldValue(m_fieldIndex) : Value();
    const QString shown = orvane::displayText(value, m_formats);
    if (shown != text()) {
        setText(shown);
        if (!hasFocus()) // a text wider than the box shows its beginning, not its end
            setCursorPosition(0);
    }
}

void TDBEdit::textTyped()
{
    if (m_modified)
        return;
    bool editing = false;
    {
        const QScopedValueRollback starting(m_startingEdit, true);
        runGuarded(m_errorHandler, [&] { editing = m_link.edit(); });
    }
    if (!editing) { // the table refused the edit, or AutoEdit is off: so is the change
        showField();
        return;
    }
    m_modified = true;
}

void TDBEdit::updateRecord()
{
    TADOTable *t = table();
    if (!m_modified || !t || m_fieldIndex < 0)
        return;
    try {
        const Value value = parseFieldText(text(), t->field(m_fieldIndex), m_formats);
        m_modified = false; // the field's new value comes back into the box
        t->setFieldValue(m_fieldIndex, value);
    } catch (...) {
        m_modified = true;
        selectAll();
        setFocus();
        throw;
    }
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_modified = false;
        showField();
        selectAll();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    updateEditing();
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    updateEditing();
    // Only a move to another control of the window: not a menu, nor another window such as the error
    // box that a failed write opens.
    const QWidget *next = QApplication::focusWidget();
    if (!next || next == this || next->window() != window())
        return;
    runGuarded(m_errorHandler, [this] { updateRecord(); });
}

} // namespace orvane
