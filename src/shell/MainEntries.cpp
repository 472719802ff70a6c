#include "shell/MainEntries.h"

#include "core/Utils.h"

namespace {

// A conversion of the by-name table, once its unit has registered it.
std::function<void()> byName(const char* name) {
  const QString n = QString::fromLatin1(name);
  if (!TUtils::IsMethodRegistered(n)) return {};
  return [n] { gUtils->ExecMethod(n, {}); };
}

}  // namespace

void InstallMainEntries(TMainEntries& entries) {
  entries.Minus169_769All = byName("Minus169_769All");
  entries.ChgAccountAll = byName("ChgAccountAll");
  entries.ChgDealtypeAll = byName("ChgDealtypeAll");
  // Each part that provides another window or operation of the main
  // window's commands sets its entry here.
}
