# wifi.radio operations with fixed results, host names, and argument checks.
import wifi

r = wifi.radio
print(r.hostname, r.mac_address.hex(), r.mac_address_ap == r.mac_address)
print(r.tx_power, r.power_management, r.ap_active, r.stations_ap, r.connected, r.ap_info)
print(r.ipv4_address, r.ipv4_address_ap, r.ipv4_gateway, r.ipv4_gateway_ap, r.ipv4_subnet, r.ipv4_subnet_ap, r.ipv4_dns)
print(r.addresses, r.addresses_ap, r.dns)
r.tx_power = 15
r.dns = ("1.1.1.1",)
r.ipv4_dns = "8.8.8.8"
r.power_management = wifi.PowerManagement.MIN
print(r.tx_power, r.dns, r.ipv4_dns, r.power_management)
try:
    r.power_management = wifi.PowerManagement.UNKNOWN
except ValueError as e:
    print("ValueError", e)
print(wifi.AuthMode.WPA2, wifi.Packet.RSSI, wifi.PowerManagement.NONE, isinstance(wifi.AuthMode.OPEN, wifi.AuthMode))

for name in ["a-b.c", "a-b.c.", "omx-board", "x" * 63, "-ab", "a..b", "x" * 64, "a." * 126 + "ab", "a_b", "", ".", "a.-b"]:
    try:
        r.hostname = name
        print("ok", r.hostname == name, len(name))
    except ValueError as e:
        print("ValueError", len(name), e)

print(r.start_station(), r.stop_station(), r.stop_ap(), r.start_dhcp(), r.start_dhcp(ipv4=False, ipv6=True))
print(r.stop_dhcp(), r.start_dhcp_ap(), r.stop_dhcp_ap(), r.ping("127.0.0.1"), r.ping("127.0.0.1", timeout=2))
print(r.set_ipv4_address(ipv4=1, netmask=2, gateway=3), r.set_ipv4_address_ap(ipv4=1, netmask=2, gateway=3))
print(r.connect("OmbrixLab", "password1"), r.connect(b"x" * 32), r.connected)
cases = [
    (("x" * 33,), {}), (("",), {}), (("net", "1234567"), {}), (("net", "p" * 65), {}),
    (("net", "0123456789abcdef" * 3 + "0123456789abcdeg"), {}), (("net",), {"bssid": b"12345"}),
]
for args, kw in cases:
    try:
        r.connect(*args, **kw)
        print("accepted")
    except ValueError as e:
        print("ValueError", e)
print(r.connect("net", "0123456789abcdef" * 4, bssid=b"123456", timeout=5))

ap_cases = [
    (("ap", "12345678"), {"authmode": (wifi.AuthMode.OPEN,)}),
    (("ap",), {"channel": 14}),
    (("ap", "short"), {}),
    (("ap", "12345678"), {"authmode": (1,)}),
    (("a" * 33,), {}),
    (("ap", "12345678"), {"authmode": (wifi.AuthMode.WPA2, wifi.AuthMode.PSK)}),
    (("ap",), {}),
]
for args, kw in ap_cases:
    try:
        print(r.start_ap(*args, **kw))
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)

m = wifi.Monitor()
print(m.channel, m.queue, m.lost, m.queued)
m.channel = 13
print(m.channel)
for kw in ({"channel": 0}, {"channel": 14}, {"queue": -1}):
    try:
        wifi.Monitor(**kw)
    except ValueError as e:
        print("ValueError", e)
try:
    m.channel = 14
except ValueError as e:
    print("ValueError", e)
try:
    m.packet()
except ValueError as e:
    print("ValueError", e)
print(m.deinit())

r.enabled = False
try:
    r.connect("OmbrixLab")
except RuntimeError as e:
    print("RuntimeError", e)
r.enabled = True
# The network stack keeps host names of at most 63 characters.
try:
    r.hostname = "a." * 40 + "b"
except RuntimeError as e:
    print("RuntimeError", e)
print(r.hostname)
