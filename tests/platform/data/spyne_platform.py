"""The platform's service on Debian's python3-spyne: an independent SOAP 1.1 stack for the station's
client to talk to. Serves getSerTime, queryObjectOut (18C50, 18R03) and writeObjectOut on a loopback
address, prints "spyne platform: serving on HOST:PORT" and then one JSON line per call.

usage: /usr/bin/python3 spyne_platform.py HOST PORT NAMESPACE SERVER_TIME
"""
import json
import sys
import urllib.parse
import xml.etree.ElementTree as ET
from wsgiref.simple_server import WSGIRequestHandler, make_server

from spyne import Application, ServiceBase, Unicode, rpc
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication

HOST, PORT, NAMESPACE, SERVER_TIME = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]

VEHICLE = {"jylsh": "44000000012014051", "hphm": "鄂A12345", "hpzl": "02", "clsbdh": "LVSHCAMB1CE012345",
           "cllx": "H11", "syr": "湖北运输公司", "cwkc": "9000", "cwkk": "2500", "cwkg": "3500",
           "jycs": "1", "zbzl": "8000", "zj": "5000", "hxnbcd": "6000", "hxnbkd": "2300", "hxnbgd": "600",
           "jyxm": "M1,M2"}


def report(**fields):
    print(json.dumps(fields, ensure_ascii=False), flush=True)


def answer(code, record=None):
    root = ET.Element("root")
    head = ET.SubElement(root, "head")
    ET.SubElement(head, "code").text = code
    if record is not None:
        veh = ET.SubElement(ET.SubElement(root, "body"), "veh")
        for name, value in record.items():
            ET.SubElement(veh, name).text = value
    return '<?xml version="1.0" encoding="UTF-8"?>' + ET.tostring(root, encoding="unicode")


def decode(document):
    root = ET.fromstring(document.encode("utf-8"))
    group = root[0]
    return group.tag, {child.tag: urllib.parse.unquote(child.text or "") for child in group}


class Service(ServiceBase):
    @rpc(Unicode, Unicode, Unicode, Unicode, _returns=Unicode(sub_ns=""),
         _out_variable_name="queryObjectOutReturn")
    def queryObjectOut(ctx, xtlb, jkxlh, jkid, QueryXmlDoc):
        group, fields = decode(QueryXmlDoc)
        report(operation="queryObjectOut", xtlb=xtlb, jkxlh=jkxlh, jkid=jkid, group=group, fields=fields)
        if jkid == "18C50":
            return answer("1", {"sj": SERVER_TIME})
        if jkid == "18R03" and fields.get("jylsh") == VEHICLE["jylsh"]:
            return answer("1", VEHICLE)
        return answer("-1")

    @rpc(Unicode, Unicode, Unicode, Unicode, _returns=Unicode(sub_ns=""),
         _out_variable_name="writeObjectOutReturn")
    def writeObjectOut(ctx, xtlb, jkxlh, jkid, QueryXmlDoc):
        group, fields = decode(QueryXmlDoc)
        report(operation="writeObjectOut", xtlb=xtlb, jkxlh=jkxlh, jkid=jkid, group=group, fields=fields)
        return answer("1")

    @rpc(_returns=Unicode(sub_ns=""), _out_variable_name="getSerTimeReturn")
    def getSerTime(ctx):
        report(operation="getSerTime")
        return SERVER_TIME


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *args):
        pass


application = Application([Service], tns=NAMESPACE, name="jcjkService",
                          in_protocol=Soap11(validator=None), out_protocol=Soap11())
server = make_server(HOST, PORT, WsgiApplication(application), handler_class=QuietHandler)
print("spyne platform: serving on %s:%d" % (HOST, server.server_port), flush=True)
server.serve_forever()
