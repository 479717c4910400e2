#pragma once

#include <functional>

#include <QLineEdit>

namespace app {

// A compact outlined one-line field with a search icon; every edit reports the whole text.
class SearchInput : public QLineEdit {
    Q_OBJECT

public:
    SearchInput(std::function<void(const QString&)> onChanged, const QString& hint,
                QWidget* parent = nullptr);
};

} // namespace app
