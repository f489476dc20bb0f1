#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into tests/fuzz/seeds/<target>/: for
each target a few well-formed inputs (a status reply plain and encrypted, a
Response, a device record, a key file, an all-status reply, log blocks, HEX
records, a Request and command datagrams for the simulator, commissioning
plans), so that every
fuzzing run starts from inputs that reach deep into its parser.

    make-seeds.py [SEEDS-FOLDER]
"""
import os
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

# The fixed key of fuzz_reply_parser.
FIXED_KEY = bytes.fromhex("3c9e1a7f52b04d86e1f7a2c95d3b8046a7e2f19c4b6d8035f1a9c7e24b5d6083")


def encrypt(key, text):
    """AES-256-ECB with zero padding, as device and workstation send."""
    data = text.encode()
    data += b"\0" * (-len(data) % 16)
    encryptor = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return encryptor.update(data) + encryptor.finalize()


def hex_record(rtype, address, data):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, rtype]) + bytes(data)
    return ":" + (body + bytes([(-sum(body)) & 0xFF])).hex().upper() + "\r\n"


STATUS_REPLY = "Lobby|open|1a2b3c|\n"
ACCEPTED_REPLY = "Lobby|energize|4d5e6f|energize ok 5\n"
REFUSED_REPLY = "Lobby|error|wrong nonce\n"
ALL_STATUS = ("Lobby|open|1a2b3c|inactive|red|inactive|off|03/08/2015 02:00:00|11/01/2015 02:00:00|"
              "off|59999|off|198.18.0.1|4000|inactive|0000|12:34:56|12/16/2026|5\n")
RESPONSE = ("<XML><PacketType>Response</PacketType>\n<VendorName>Ostravell</VendorName>\n"
            "<ProductName>VODevUdadud</ProductName>\n<ProductType>DoorLock</ProductType>\n"
            "<SerialNum>RV2201001</SerialNum>\n<MacAddr>02:52:56:22:10:01</MacAddr>\n"
            "<IPAddr>198.18.1.1</IPAddr>\n<CMDPort>59999</CMDPort>\n<DevName>Lobby</DevName>\n"
            "<DHCP>off</DHCP>\n<SubnetMask>255.255.0.0</SubnetMask>\n<Gateway>198.18.0.254</Gateway>\n"
            "<Encryption>off</Encryption>\n<FirmWareVer>2.07.3</FirmWareVer>\n</XML>\n")
REQUEST = ("<XML><PacketType>Request</PacketType>\n<VendorName>Ostravell</VendorName>\n"
           "<ProductName>VODevUdadud</ProductName>\n</XML>\n")
CHANGE = ("<XML><PacketType>Change</PacketType>\n<SerialNum>RV0000000</SerialNum>\n"
          "<MacAddr>02:52:56:00:00:00</MacAddr>\n<DevName>Vault</DevName>\n<DHCP>off</DHCP>\n"
          "<IPAddr>198.18.1.9</IPAddr>\n<SubnetMask>255.255.0.0</SubnetMask>\n"
          "<Gateway>198.18.0.254</Gateway>\n</XML>\n")
PLAN_HEADING = "MacAddr,SerialNum,DevName,IPAddr,SubnetMask,Gateway,DHCP,CMDPort,Encryption,Key"
PLAN = (PLAN_HEADING + "\r\n"
        "02:52:56:22:10:01,RV2201001,Door 001,198.18.1.21,255.255.0.0,198.18.0.254,Disabled,59999,off,\r\n"
        "02:52:56:22:10:02,RV2201002,\"Door, \"\"east\"\"\",198.18.1.22,255.255.0.0,198.18.0.254,"
        "Disabled,59999,256,new\r\n"
        "02:52:56:22:10:03,RV2201003,'=1+1,198.18.1.23,255.255.0.0,198.18.0.254,Enabled,59999,off,\r\n")
PLAN_SPREADSHEET = ("\ufeff" + PLAN_HEADING.replace(",", ";") + "\r\n"
                    "02-52-56-22-10-01;RV2201001;\"Door;\r\n1\";198.18.1.21;255.255.0.0;198.18.0.254;"
                    "on;59999;off;\r\n")
HEX_FILE = (hex_record(4, 0, [0x08, 0x00])
            + hex_record(0, 0xC000, list(range(16)))
            + hex_record(0, 0xC010, list(range(16, 32)))
            + hex_record(1, 0, []))


def device_record():
    record = bytearray(256)
    fields = [(0, "Lobby"), (21, "RV2201001"), (31, "02:52:56:22:10:01"), (49, "off"),
              (58, "198.18.1.1"), (74, "59999"), (80, "255.255.0.0"), (96, "198.18.0.254"),
              (112, "2.07.3"), (123, "VODevUdadud"), (140, "DoorLock"), (157, "Ostravell"),
              (174, "256"), (178, FIXED_KEY.hex())]
    for offset, text in fields:
        record[offset:offset + len(text)] = text.encode()
    return bytes(record)


def log_blocks():
    blocks = [b"DoorLock event log\nName: Lobby\nRecords: 2\n",
              b"12/16/2026 12:00:00 Power Up\n12/16/2026 12:00:05 Relay Energized\n",
              b"END OF LOG FILE\n"]
    # Each length is read as (value % 2047) + 1.
    lengths = b"".join((len(block) - 1).to_bytes(2, "little") for block in blocks)
    return bytes([len(blocks) - 1]) + lengths + b"".join(blocks)


def desk_key(seed):
    return bytes((seed + 31 * i) & 0xFF for i in range(32))


def seeds():
    awaiting_status = 2 << 3
    awaiting_command = 4 << 3
    return {
        "fuzz_reply_parser": {
            "status-plain": b"\x00" + STATUS_REPLY.encode(),
            "status-encrypted": b"\x01" + encrypt(FIXED_KEY, STATUS_REPLY),
            "accepted-encrypted-own-key": b"\x03" + desk_key(7) + encrypt(desk_key(7), ACCEPTED_REPLY),
            "refused-plain": b"\x04" + REFUSED_REPLY.encode(),
        },
        "fuzz_reply_desk": {
            "status-from-device": bytes([2 | awaiting_status, 0]) + STATUS_REPLY.encode(),
            "status-encrypted": bytes([6 | awaiting_status, 9]) + encrypt(desk_key(9), STATUS_REPLY),
            "accepted-from-device": bytes([2 | awaiting_command, 0]) + ACCEPTED_REPLY.encode(),
            "status-from-another": bytes([3 | awaiting_status, 0]) + STATUS_REPLY.encode(),
            "receive-error": bytes([0, 0, 54]),
        },
        "fuzz_discovery": {"response": RESPONSE.encode()},
        "fuzz_device_record": {"record": device_record(), "record-and-key": device_record() + FIXED_KEY.hex().encode()},
        "fuzz_default_key": {"key-file": (FIXED_KEY.hex() + "\n").encode()},
        "fuzz_status_fields": {"all-status": ALL_STATUS.encode()},
        "fuzz_log_stream": {"log": log_blocks()},
        "fuzz_hex_reader": {"records": HEX_FILE.encode()},
        "fuzz_plan_reader": {"plan": PLAN.encode(), "plan-spreadsheet": PLAN_SPREADSHEET.encode()},
        "fuzz_pending_keys": {
            "pending": ("# relvanta pending keys 1\n"
                        "RV3000001 02:52:56:30:00:01 " + FIXED_KEY.hex() + " %\n"
                        "RV%203%25 % " + "a" * 64 + "\n").encode(),
        },
        "fuzz_sim_parser": {
            "request": REQUEST.encode(),
            "change": CHANGE.encode(),
            "command": b"Fuzz|000000|status\nFuzz|000000|energize\n",
            "command-encrypted": encrypt(bytes(32), "Fuzz|000000|setname|Vault\n"),
            "firmware": HEX_FILE.encode(),
        },
    }


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "seeds")
    for target, inputs in seeds().items():
        folder = os.path.join(top, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in inputs.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
