/*
 * Answers which rows match a typed text without going back to the table for each keystroke.
 * rebuild gives each distinct set of code, name and tax number a customer number and maps rows to
 * it; setText then tests each customer once, and matches looks the row's answer up. Call rebuild
 * before setText, since the flags are sized there.
 */
#include "customersearch.h"

#include "adotable.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <numeric>

namespace orvane {

namespace {

const QString kCardCode = QStringLiteral("CardCode");
const QString kCardName = QStringLiteral("CardName");
const QString kLicTradNum = QStringLiteral("LicTradNum");

} // namespace

QString foldForSearch(const QString &text)
{
    // Decomposition splits "í" into "i" and a combining accent, which the loop then drops as a
    // non-spacing mark.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    return folded.toCaseFolded();
}

CustomerSearch::CustomerSearch(const TADOTable &invoices) : m_invoices(invoices) {}

void CustomerSearch::useFields(TADOTable &invoices) { invoices.useFields({kCardCode, kCardName, kLicTradNum}); }

void CustomerSearch::rebuild()
{
    m_folded.clear();
    m_names.clear();
    m_customerOfRow.clear();
    const int fields[] = {m_invoices.fieldIndex(kCardCode), m_invoices.fieldIndex(kCardName),
                          m_invoices.fieldIndex(kLicTradNum)};
    const int rows = m_invoices.active() ? m_invoices.recordCount() : 0;
    m_customerOfRow.reserve(std::size_t(rows));
    // Invoices far outnumber customers: each customer's texts are folded once, found again by the
    // texts as stored.
    QHash<QString, int> known;
    QString texts[3];
    for (int position = 0; position < rows; ++position) {
        for (int i = 0; i < 3; ++i) {
            // A field the table lacks reads as null, and so as an empty text.
            const Value value = fields[i] < 0 ? Value() : m_invoices.valueAt(position, fields[i]);
            texts[i] = value.isNull() ? QString() : value.kind() == FieldKind::Text ? value.asText() : value.toString();
        }
        const QString key = texts[0] + u'\n' + texts[1] + u'\n' + texts[2];
        auto found = known.constFind(key);
        if (found == known.cend()) {
            found = known.insert(key, int(m_folded.size()));
            m_folded.push_back(foldForSearch(key));
            m_names.push_back(texts[1]);
        }
        m_customerOfRow.push_back(*found);
    }
    // byName lists customers in name order and the last loop inverts it: names "Zeta", "Alfa" give
    // byName {1, 0} and ranks {1, 0}.
    std::vector<int> byName(m_names.size());
    std::iota(byName.begin(), byName.end(), 0);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(byName.begin(), byName.end(), [&](int a, int b) {
        return collator.compare(m_names[std::size_t(a)], m_names[std::size_t(b)]) < 0;
    });
    m_nameRank.assign(m_names.size(), 0);
    for (std::size_t i = 0; i < byName.size(); ++i)
        m_nameRank[std::size_t(byName[i])] = int(i);
    // A rebuild forgets the last typed text: all rows match until setText runs again.
    m_matched.assign(m_folded.size(), 1);
}

void CustomerSearch::setText(const QString &typed)
{
    // An empty text is contained in every string, so it matches every customer.
    const QString wanted = foldForSearch(typed.trimmed());
    // Line breaks part the three texts, and no typed text holds one: no match spans two of them.
    for (std::size_t i = 0; i < m_folded.size(); ++i)
        m_matched[i] = m_folded[i].contains(wanted);
}

} // namespace orvane
