#pragma once

#include <functional>

#include <QCoro/QCoroTask>

#include <QDate>
#include <QPushButton>
#include <QString>

namespace app {

// An outlined button reading "<label>: MMM d, yyyy" that opens a date picker. The owner keeps
// the date: a picked date goes to onChanged, and the owner shows it with setDate.
class AccountingDateButton : public QPushButton {
    Q_OBJECT

public:
    AccountingDateButton(const QString& label, QDate date, std::function<void(QDate)> onChanged,
                         bool enabled = true, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setDate(QDate date);
    QDate date() const { return m_date; }
    void setOnChanged(std::function<void(QDate)> onChanged) { m_onChanged = std::move(onChanged); }
    // While its picker is open (until the picker's answer has been handled).
    bool picking() const { return m_picking; }

    // The range the picker offers.
    static QDate firstDate() { return {1900, 1, 1}; }
    static QDate lastDate() { return {9999, 12, 30}; }
    // "As of: Dec 31, 2023": the date in the application's en-US form.
    static QString faceText(const QString& label, QDate date);

private:
    QCoro::Task<> pick();
    void render();

    QString m_label;
    QDate m_date;
    std::function<void(QDate)> m_onChanged;
    bool m_picking = false;
};

} // namespace app
