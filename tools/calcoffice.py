"""LibreOffice without a window, for the workbooks xlwt cannot write (pivot
tables): it runs with a profile of its own in a temporary folder, is reached
through a named pipe, and is ended and its folder removed afterwards. Needs
python3-uno and libreoffice-calc-nogui.

    from calcoffice import office, prop
    with office("qyvpivot") as (desktop, work):
        doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
        ...
        doc.storeToURL(url, (prop("FilterName", "MS Excel 97"),))
        doc.close(True)
"""
import contextlib
import os
import shutil
import subprocess
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


@contextlib.contextmanager
def office(pipe_name):
    """Yields the office's desktop and the temporary folder (for files of
    the caller's own); pipe_name, with the process id after it, names the pipe."""
    work = tempfile.mkdtemp()
    pipe = "%s%d" % (pipe_name, os.getpid())
    proc = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore",
                             "-env:UserInstallation=file://" + work + "/profile", "--accept=pipe,name=%s;urp;" % pipe])
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        ctx = None
        for _ in range(1200):
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                time.sleep(0.1)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        yield desktop, work
        try:
            desktop.terminate()
        except Exception:
            pass
        proc.wait(timeout=120)
    finally:
        if proc.poll() is None:
            proc.kill()
        shutil.rmtree(work, ignore_errors=True)
