/*
 * Supplies the tax slip tests with ready-made drafts and with helpers that find form controls and
 * type into them. The draft builders return a new map by value, so a test can spoil its own copy
 * before an editor gets it. The lookups go by accessible name under a given scope and give null
 * when nothing matches. The retype overloads then drive the found control through key events, so
 * the widget's own input handling runs as it would for a user.
 */
#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTest>
#include <QWidget>

#include "core/json_text.h"
#include "support/accessibility.h"
#include "ui/components/form_kit.h"

namespace tax_slip_tests {

using namespace Qt::StringLiterals;

// A top level that is not a map gives an empty map, since toMap falls back to one.
inline QCborMap parsed(const char* json) {
    return app::json_text::parse(QString::fromUtf8(json)).toMap();
}

// The form field around a control found by its accessible name under the scope.
inline app::FormField* fieldNamed(const QWidget* scope, const QString& name) {
    // A match with no form field around it does not end the search; the next match is tried. The
    // climb starts at the match itself and does not stop at the scope, so a field enclosing the
    // scope can also be returned.
    for (QWidget* widget : testing::findAllAccessible(scope, name)) {
        for (QWidget* up = widget; up; up = up->parentWidget()) {
            if (auto* field = qobject_cast<app::FormField*>(up))
                return field;
        }
    }
    return nullptr;
}

inline QLineEdit* lineNamed(const QWidget* scope, const QString& name) {
    return testing::findAccessible<QLineEdit>(scope, name);
}

// Replaces the text the way a person does: select everything, then type (an empty text deletes).
inline void retype(QLineEdit* line, const QString& text) {
    line->setFocus();
    line->selectAll();
    // Backspace removes the whole selection in one edit, so handlers see an empty text before the
    // first new character: typing "15" passes through "", "1" and "15".
    QTest::keyClick(line, Qt::Key_Backspace);
    if (!text.isEmpty())
        QTest::keyClicks(line, text);
}

inline void retype(QPlainTextEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    if (!text.isEmpty())
        QTest::keyClicks(edit, text);
}

// A T4 employee that passes every check.
inline QCborMap t4Employee(const QString& first) {
    // Boxes 44 and 46 and the otherInformation list are left out, so tests can watch them appear.
    // Box 22 is a fraction while the other amounts are integers.
    return QCborMap{
        {u"employeeName"_s, QString(first + u" Doe"_s)},
        {u"firstName"_s, first},
        {u"lastName"_s, u"Doe"_s},
        {u"sin"_s, u"046454286"_s},
        {u"province"_s, u"ON"_s},
        {u"address"_s, u"1 Main St\nToronto ON"_s},
        {u"dentalCode"_s, u"1"_s},
        {u"amounts"_s,
         QCborMap{{u"14"_s, 50000}, {u"22"_s, QCborValue(9000.5)}, {u"24"_s, 50000}, {u"26"_s, 50000}}}};
}

// Names run Ann, Ben, Cat, Dan; a fifth row and later ones are all Eve, so name lookups are unique
// only up to five employees.
inline QCborMap t4Draft(int employees) {
    QCborArray slips;
    const QStringList names{u"Ann"_s, u"Ben"_s, u"Cat"_s, u"Dan"_s};
    for (int i = 0; i < employees; ++i)
        slips.append(t4Employee(names.value(i, u"Eve"_s)));
    return QCborMap{{u"employer"_s, QCborMap{{u"name"_s, u"Acme Ltd"_s},
                                             {u"businessId"_s, u"123456789"_s},
                                             {u"accountNumber"_s, u"0001"_s},
                                             {u"year"_s, 2024},
                                             {u"address"_s, u"9 Bay St\nToronto ON"_s}}},
                    {u"slips"_s, slips}};
}

inline QCborMap address() {
    return QCborMap{{u"line1"_s, u"5 King St"_s},
                    {u"city"_s, u"Ottawa"_s},
                    {u"province"_s, u"ON"_s},
                    {u"country"_s, u"CAN"_s},
                    {u"postalCode"_s, u"K1A 0B1"_s}};
}

// Has neither a dental code nor box 16, so Dental coverage starts out empty and optional.
inline QCborMap t4aDraft() {
    return QCborMap{{u"payerName"_s, u"Acme Ltd"_s},
                    {u"payerAccount"_s, u"123456789RP0001"_s},
                    {u"taxYear"_s, 2024},
                    {u"contactName"_s, u"Jo Filer"_s},
                    {u"contactPhone"_s, u"555-0100"_s},
                    {u"contactEmail"_s, u"jo@example.com"_s},
                    {u"address"_s, address()},
                    {u"recipients"_s, QCborArray{QCborMap{{u"isBusiness"_s, false},
                                                          {u"name"_s, u"Pat Lee"_s},
                                                          {u"referenceNumber"_s, u"046454286"_s},
                                                          {u"firstName"_s, u"Pat"_s},
                                                          {u"lastName"_s, u"Lee"_s},
                                                          {u"address"_s, address()},
                                                          {u"amounts"_s, QCborMap{{u"48"_s, 1200}}}}}}};
}

// Holds one recipient map instead of a list of rows, so its controls are looked up under the
// editor and not in a recipient card.
inline QCborMap t5Draft() {
    return QCborMap{{u"year"_s, 2024},
                    {u"amount"_s, 1500},
                    {u"currencyCode"_s, u"CAD"_s},
                    {u"dividendType"_s, 1},
                    {u"taxableAmount"_s, 2070},
                    {u"federalDividendTaxCredit"_s, 310.5},
                    {u"isIndividual"_s, true},
                    {u"payer"_s, QCborMap{{u"name"_s, u"Acme Ltd"_s}, {u"address"_s, u"9 Bay St"_s}}},
                    {u"recipient"_s, QCborMap{{u"name"_s, u"Sam Roe"_s},
                                              {u"recipientType"_s, 1},
                                              {u"identificationNumber"_s, u"046454286"_s},
                                              {u"address"_s, u"2 Elm St"_s}}}};
}

} // namespace tax_slip_tests
