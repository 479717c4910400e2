#pragma once

#include <QProgressBar>

namespace app {

// The thin running bar of the billing dialogs while they load or save.
class LoadingBar : public QProgressBar {
    Q_OBJECT

public:
    explicit LoadingBar(QWidget* parent = nullptr);
};

} // namespace app
