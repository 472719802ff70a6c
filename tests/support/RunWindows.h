#pragma once
// The windows the program's run makes once and shares (the pickers, the
// question window, the import log), made for a test as the run makes them
// and freed after it.
#include "core/Confirm.h"
#include "core/Logi.h"
#include "core/SelectionDialog.h"
#include "core/base/Aliased.h"
#include "reports/SelectionPanes.h"

struct TRunWindows {
  TAliased<TfrmSelectionDialog> selection{frmSelectionDialog};
  TAliased<TfrmSelection2Dialog> selection2{frmSelection2Dialog};
  TAliased<TfrmSelection3Dialog> selection3{frmSelection3Dialog};
  TAliased<TfrmConfirm> confirm{frmConfirm};
  TAliased<TfrmLogi> logi{frmLogi};
  void Make(QWidget* main) {
    selection.Make(main);
    selection2.Make(main);
    selection3.Make(main);
    confirm.Make(main);
    logi.Make(main);
  }
  void Free() {
    logi.Free();
    confirm.Free();
    selection3.Free();
    selection2.Free();
    selection.Free();
  }
};
