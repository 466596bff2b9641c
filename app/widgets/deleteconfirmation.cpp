/*
 * Blocks its caller in a modal question box until the user answers, and turns any answer but OK
 * into false.
 */
#include "deleteconfirmation.h"

#include <QMessageBox>

namespace orvane {

bool askDeleteRecord(QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

} // namespace orvane
