#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace orvane {

class Backend;

struct DemoOptions {
    quint64 seed = 2026;
    int invoices = 60;
    // The cases that matter when browsing: hidden receipt numbers, a missing payment, an invoice
    // without lines, two invoices on one payment, a negative and a zero amount, 1160 with tax 160.
    bool specialCases = true;
    // A real company's widths: about 300 columns in OINV and ORIN, 250 in INV1, 150 in ORCT, the
    // extra ones mostly holding defaults. The columns of the narrow company keep their names, types
    // and values, so a window shows the same on both.
    bool fullWidth = false;
    // Called every thousand invoices with the number written so far, for a long write's progress.
    std::function<void(int invoices)> progress;
};

struct DemoCounts {
    qint64 invoices = 0, lines = 0, payments = 0, creditNotes = 0, reconciliations = 0;
};

// Creates OINV, INV1, ORCT, ORIN and OITR afresh (dropping them first) with the company schema's
// column names and SQL types, and fills them deterministically from the seed.
DemoCounts generateCompany(Backend &db, const DemoOptions &options);

// A value's SQL type as the target spells it ("datetime" is "timestamp" on PostgreSQL, and so on).
QString sqlType(Backend &db, const QString &genericType);

} // namespace orvane
