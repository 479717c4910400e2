#pragma once

#include <functional>

#include <QPushButton>

#include "models/accounting/accounting_export_format.h"

class QMenu;

namespace app {

class ProgressSpinner;

// The export menu of a report: an outlined "Export" face (a small ring and "Exporting…" while an
// export runs) that opens the menu "PDF", "CSV", "XLS". Enabled exactly when there is something
// to export and no export runs; pressing it only opens the menu.
class AccountingExportButton : public QPushButton {
    Q_OBJECT

public:
    explicit AccountingExportButton(std::function<void(AccountingExportFormat)> onSelected,
                                    bool available = false, bool exporting = false,
                                    QWidget* parent = nullptr);

    void setAvailable(bool available);
    bool available() const { return m_available; }
    void setExporting(bool exporting);
    bool exporting() const { return m_exporting; }
    void setOnSelected(std::function<void(AccountingExportFormat)> onSelected) {
        m_onSelected = std::move(onSelected);
    }

    QMenu* formatMenu() const { return m_menu; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void openMenu();
    void render();

    QMenu* m_menu;
    ProgressSpinner* m_spinner;
    std::function<void(AccountingExportFormat)> m_onSelected;
    bool m_available;
    bool m_exporting;
};

} // namespace app
