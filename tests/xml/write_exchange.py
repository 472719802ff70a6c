#!/usr/bin/env python3
"""Writes an exchange document as another program would: ElementTree, in the
given encoding (Windows-1251 by default) with its declaration.
Usage: write_exchange.py OUT.xml [ENCODING]"""
import sys
import xml.etree.ElementTree as ET

root = ET.Element("QYV", VER="1.0.400")
org = ET.SubElement(root, "ORG", CODE="0101000100000000", NAME="Школа №1 «Ромашка»")
rep = ET.SubElement(org, "REPORT", CODE="0503127", NAME="Баланс учреждения", PERIOD="01.03.2016",
                    FIN="2", ORGTYPE="1", VER="127", TODAY="05.04.2016")
ET.SubElement(rep, "DATA", CODE="UF_1", NAME="Руководитель", VALTYPE="0",
              VALUESTR="Ёлкин Ё. Щ. & «сын»", VALUEINT="0", VALUEFLT="0")
ET.ElementTree(root).write(sys.argv[1], encoding=sys.argv[2] if len(sys.argv) > 2 else "windows-1251", xml_declaration=True)
