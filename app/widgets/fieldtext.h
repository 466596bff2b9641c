#pragma once

// The text of a field value as controls show it, and typed text back into a value. Boxes and grid
// cells use the same forms, so a value reads the same wherever it is shown.

#include "column.h"
#include "regionalformats.h"
#include "value.h"

#include <QValidator>

namespace orvane {

// Integers as plain digits; exact and four-decimal values with the regional separator and without
// trailing zeros; floating values in the general number form; date-times as the short date, plus the
// long time unless it is midnight; texts as stored, but for the characters that would show them in
// another order than stored (visibletext.h); null as nothing. What is shown goes back into the field
// only when the user types.
QString displayText(const Value &value, const RegionalFormats &formats);

bool isNumeric(FieldKind kind);
// Numbers right-aligned, everything else left-aligned.
Qt::Alignment displayAlignment(FieldKind kind);

// The value that typed text stands for in the field: nothing typed is null. A text that is no value
// of the field's kind throws Error ("'12a' is not a valid integer value for field 'DocNum'").
Value parseFieldText(const QString &text, const ColumnInfo &field, const RegionalFormats &formats);

// Refuses characters that can never be part of a value of the field's kind, so that a box beeps at
// the key instead of failing at the write. Whether the whole text is a value is for parseFieldText.
class FieldCharacterValidator : public QValidator
{
public:
    FieldCharacterValidator(FieldKind kind, QChar decimalSeparator, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;
    bool accepts(QChar c) const;
    FieldKind kind() const { return m_kind; }
    QChar decimalSeparator() const { return m_separator; }

private:
    FieldKind m_kind;
    QChar m_separator;
};

// Whether a field of this kind limits what may be typed at all (texts and date-times do not).
bool hasCharacterFilter(FieldKind kind);

} // namespace orvane
