#pragma once
// The windows the program's run makes once and shares (the picker, the
// question window, the import log), made for a test as the run makes them
// and freed after it.
#include "core/Confirm.h"
#include "core/Logi.h"
#include "core/SelectionDialog.h"
#include "core/base/Aliased.h"

struct TRunWindows {
  TAliased<TfrmSelectionDialog> selection{frmSelectionDialog};
  TAliased<TfrmConfirm> confirm{frmConfirm};
  TAliased<TfrmLogi> logi{frmLogi};
  void Make(QWidget* main) {
    selection.Make(main);
    confirm.Make(main);
    logi.Make(main);
  }
  void Free() {
    logi.Free();
    confirm.Free();
    selection.Free();
  }
};
