# Single and multiple inheritance (no diamonds), class attributes, methods.
class Animal:
    kind = "animal"
    def __init__(self, name):
        self.name = name
    def speak(self):
        return self.name + " makes a sound"
    def describe(self):
        return "%s is an %s" % (self.name, self.kind)

class Dog(Animal):
    kind = "dog"
    def speak(self):
        return self.name + " barks"

class Swimmer:
    def swim(self):
        return self.name + " swims"
    def speak(self):
        return "splash"

class Lab(Dog, Swimmer):
    pass

class Duck(Swimmer, Animal):
    pass

d = Dog("rex")
print(d.speak(), "|", d.describe())
l = Lab("max")
print(l.speak(), "|", l.swim(), "|", l.kind)
k = Duck("don")
print(k.speak(), "|", k.describe())
print(isinstance(l, Animal), isinstance(l, Swimmer), isinstance(d, Swimmer))
print(issubclass(Lab, Dog), issubclass(Dog, Lab), issubclass(Lab, (int, Swimmer)))
print(Lab.__bases__ == (Dog, Swimmer), Dog.__bases__ == (Animal,), Animal.__bases__ == (object,))
print(Lab.__name__, type(l).__name__, type(l) is Lab, l.__class__ is Lab)
print(isinstance(3, (str, object)), isinstance(Lab, type), type(Lab) is type)
Animal.kind = "creature"
print(Animal("a").describe(), Dog("b").describe())
l.kind = "own"
print(l.kind, Lab.kind)
del l.kind
print(l.kind)
print(Dog.speak(d), Animal.speak(d))
m = d.speak
print(m(), m == d.speak, m is d.speak, hash(m) == hash(d.speak))
class Empty:
    pass
e = Empty()
e.x = 1
print(e.x, hasattr(e, "y"), getattr(e, "y", 5))
setattr(e, "y", 2)
delattr(e, "x")
print(hasattr(e, "x"), e.y)
T = type("T", (Dog,), {"extra": 42})
t = T("tt")
print(t.speak(), t.extra, type(5) is int)
