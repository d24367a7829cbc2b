from .part import P
