# Scans of the simulated radio's default networks: fields, channel order, channel
# ranges, and the rules for starting and stopping scans.
import wifi

r = wifi.radio
print(r.enabled)


def scan(**kw):
    found = [(n.ssid, n.bssid.hex(), n.rssi, n.channel, n.country, n.authmode) for n in r.start_scanning_networks(**kw)]
    r.stop_scanning_networks()
    return found


for n in scan():
    print(n)
print([n[3] for n in scan(start_channel=11, stop_channel=1)])
print(scan(start_channel=14, stop_channel=14))
print([n[0] for n in scan(start_channel=12, stop_channel=13)])
print([n[0] for n in scan(start_channel=1, stop_channel=14)])

for kw in ({"start_channel": 15}, {"stop_channel": 0}, {"start_channel": 0}):
    try:
        r.start_scanning_networks(**kw)
    except ValueError as e:
        print("ValueError", e)

networks = r.start_scanning_networks()
try:
    r.start_scanning_networks()
except RuntimeError as e:
    print("RuntimeError", e)
print(len(list(networks)), list(networks))
try:
    r.start_scanning_networks()
except RuntimeError as e:
    print("RuntimeError", e)
r.stop_scanning_networks()
r.stop_scanning_networks()

# Stopping part-way forgets the rest; disabling stops a scan.
it = r.start_scanning_networks()
print(type(next(it)).__name__)
r.stop_scanning_networks()
it = r.start_scanning_networks()
r.enabled = False
print(r.enabled)
try:
    r.start_scanning_networks()
except RuntimeError as e:
    print("RuntimeError", e)
r.enabled = True
print(r.enabled, len(scan()))
