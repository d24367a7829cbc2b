from .. import helper as h; I = h.H
