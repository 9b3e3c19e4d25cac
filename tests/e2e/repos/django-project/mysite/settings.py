SECRET_KEY = "dev"
INSTALLED_APPS = ["django.contrib.admin"]
ROOT_URLCONF = "mysite.urls"
