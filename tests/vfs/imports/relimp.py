from .helper import H
