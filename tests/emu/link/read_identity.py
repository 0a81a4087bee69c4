"""Reads registers 0-2 (boot, application and boot identity) of the emulated device with pymodbus.

Usage: read_identity.py rtu /dev/pts/N   (19200 8n1, slave 1)
       read_identity.py tcp HOST:PORT    (unit 1)
Prints "OK r0 r1 r2" or "FAIL reason".
"""
import sys

from pymodbus.client import ModbusSerialClient, ModbusTcpClient


def main():
    kind, where = sys.argv[1], sys.argv[2]
    if kind == "rtu":
        client = ModbusSerialClient(port=where, baudrate=19200, bytesize=8, parity="N",
                                    stopbits=1, timeout=1)
    else:
        host, port = where.rsplit(":", 1)
        client = ModbusTcpClient(host, port=int(port), timeout=1)
    if not client.connect():
        print("FAIL connect")
        return 1
    try:
        reply = client.read_holding_registers(0, 3, slave=1)
        if reply.isError():
            print("FAIL", reply)
            return 1
        print("OK", *reply.registers)
        return 0
    finally:
        client.close()


if __name__ == "__main__":
    sys.exit(main())
